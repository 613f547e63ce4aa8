// On a Windows console the text goes through WriteConsoleW as UTF-16, so that French letters show
// whatever the console's code page; redirected to a file or a pipe it stays UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "console_output.h"
#include "windows_console.h"

namespace morcelo_cli {

namespace {

std::FILE* FileOf(Stream stream) {
  return stream == Stream::kOutput ? stdout : stderr;
}

// A failed console write, remembered until FlushOutput reports it.
bool consoleFailed[2] = {false, false};

bool& ConsoleFailed(Stream stream) {
  return consoleFailed[stream == Stream::kOutput ? 0 : 1];
}

std::wstring Utf16(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

}  // namespace

void WriteText(Stream stream, std::string_view utf8) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    std::fwrite(utf8.data(), 1, utf8.size(), FileOf(stream));
    return;
  }
  const std::wstring text = Utf16(utf8);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!::WriteConsoleW(console, text.data() + done, size, &written, nullptr) || written == 0) {
      ConsoleFailed(stream) = true;
      return;
    }
    done += written;
  }
}

bool FlushOutput(Stream stream) {
  if (ConsoleOf(stream) != nullptr) {
    return !ConsoleFailed(stream);
  }
  std::FILE* file = FileOf(stream);
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace morcelo_cli

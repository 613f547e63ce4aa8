// On a Windows console the text goes through WriteConsoleW as UTF-16, so that French letters show
// whatever the console's code page; redirected to a file or a pipe it stays UTF-8.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "console_output.h"
#include "wide_text.h"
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

}  // namespace

void WriteText(Stream stream, std::string_view utf8) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    std::fwrite(utf8.data(), 1, utf8.size(), FileOf(stream));
    return;
  }
  const std::wstring text = Fonctions::windows::Utf16FromUtf8(utf8);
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

// On a Windows console the text goes through WriteConsoleW as UTF-16, so that French letters show
// whatever the console's code page; redirected to a file or a pipe it is written in that code
// page (console_code_page_windows.h), or in UTF-8 without a console.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "console_code_page_windows.h"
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

// The nearest ASCII of the characters of the messages that code pages such as 850 lack.
std::string_view NearestAscii(char32_t c) {
  switch (c) {
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2015':
    case U'\u2212':
      return "-";
    case U'\u2018':
    case U'\u2019':
      return "'";
    case U'\u00AB':
    case U'\u00BB':
    case U'\u201C':
    case U'\u201D':
      return "\"";
    case U'\u2026':
      return "...";
    case U'\u00A0':
    case U'\u202F':
      return " ";
    default:
      return "?";
  }
}

// One character (one or two UTF-16 units) in the code page; nothing when the page lacks it.
std::optional<std::string> OneInCodePage(std::wstring_view character, UINT codePage) {
  const int units = static_cast<int>(character.size());
  BOOL lacking = FALSE;
  char bytes[8];
  int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, character.data(), units, bytes,
                                     sizeof bytes, nullptr, &lacking);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    // Pages such as UTF-7 and the ISO-2022 ones take no flags and tell no lacking character.
    length = ::WideCharToMultiByte(codePage, 0, character.data(), units, bytes, sizeof bytes,
                                   nullptr, nullptr);
  }
  if (length <= 0 || lacking) {
    return std::nullopt;
  }
  return std::string(bytes, static_cast<std::size_t>(length));
}

}  // namespace

std::string InCodePage(std::string_view utf8, unsigned codePage) {
  if (codePage == 0 || codePage == CP_UTF8) {
    return std::string(utf8);
  }
  const std::wstring text = Fonctions::windows::Utf16FromUtf8(utf8);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const bool pair =
        IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]);
    const std::wstring_view character(text.data() + i, pair ? 2 : 1);
    i += character.size();
    if (text[i - character.size()] < 0x80) {
      out += static_cast<char>(character[0]);  // ASCII is the same in every console page
      continue;
    }
    if (const std::optional<std::string> bytes = OneInCodePage(character, codePage)) {
      out += *bytes;
      continue;
    }
    const char32_t c = pair ? 0x10000 + ((char32_t{character[0]} - 0xD800) << 10) +
                                  (char32_t{character[1]} - 0xDC00)
                            : char32_t{character[0]};
    out += NearestAscii(c);
  }
  return out;
}

void WriteText(Stream stream, std::string_view utf8) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    const std::string text = InCodePage(utf8, ::GetConsoleOutputCP());
    std::fwrite(text.data(), 1, text.size(), FileOf(stream));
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

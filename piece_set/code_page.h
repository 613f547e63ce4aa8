// The one-byte code page in which the header stores the extension field: the system's ANSI code
// page on Windows (Windows-1252 where that is UTF-8), Windows-1252 elsewhere, so that sets made on
// a Western Windows machine join under the same name here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Fonctions {

// One byte per character of the UTF-8 text; a character the code page cannot store in one byte
// becomes '_'.
std::string EncodeForHeader(std::string_view sUtf8);

// The one byte that stands for a code point in the code page; '_' when it has none (and for
// nothing, a byte that started no valid UTF-8 sequence).
char HeaderByteOf(std::optional<char32_t> codePoint);

// The UTF-8 text of code-page bytes; nothing when a byte has no character in the code page.
std::optional<std::string> DecodeFromHeader(std::string_view sBytes);

}  // namespace Fonctions

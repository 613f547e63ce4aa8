// Windows-1252, the header's code page wherever the system has no one-byte code page of its own:
// off Windows, and on a Windows whose ANSI code page is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Fonctions::cp1252 {

// The byte of a code point; '_' when Windows-1252 has none (and for nothing).
char ByteOf(std::optional<char32_t> codePoint);

// The UTF-8 text of the bytes; nothing when one of them is one of the five it leaves undefined.
std::optional<std::string> Decode(std::string_view sBytes);

}  // namespace Fonctions::cp1252

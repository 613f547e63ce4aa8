// Just enough UTF-8 for the naming rules and the header's code page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Fonctions::utf8 {

struct Character {
  std::size_t length;                 // bytes taken, at least 1
  std::optional<char32_t> codePoint;  // nothing for a byte that starts no valid sequence
};

// The character that starts at byte i of s (i < s.size()).
Character DecodeAt(std::string_view s, std::size_t i);

void Append(std::string& out, char32_t codePoint);

}  // namespace Fonctions::utf8

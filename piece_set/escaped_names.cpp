/*
 * Escapes and restores names with one table, searched by raw character when writing and by letter
 * when reading. The caller's set narrows that table, so reading must allow at least the escapes
 * used in writing.
 */
#include "escaped_names.h"

#include <algorithm>
#include <array>

namespace Fonctions {

namespace {

struct Escape {
  char raw;
  char letter;
};
constexpr std::array<Escape, 4> kEscapes = {{{'\\', '\\'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}}};

// The backslash counts whatever the set: left raw in a name, it would read back as the start of an
// escape.
bool Escapes(char raw, std::string_view escapes) {
  return raw == '\\' || escapes.find(raw) != std::string_view::npos;
}

}  // namespace

std::string EscapedName(std::string_view name, std::string_view escapes) {
  std::string text;
  for (const char c : name) {
    const auto* escape =
        std::find_if(kEscapes.begin(), kEscapes.end(), [c](const Escape& e) { return e.raw == c; });
    if (escape != kEscapes.end() && Escapes(c, escapes)) {
      text += '\\';
      text += escape->letter;
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> UnescapedName(std::string_view text, std::string_view escapes) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    // Steps onto the letter after the backslash; a backslash that ends the text has none.
    if (++i == text.size()) {
      return std::nullopt;
    }
    const char letter = text[i];
    const auto* escape = std::find_if(kEscapes.begin(), kEscapes.end(),
                                      [letter](const Escape& e) { return e.letter == letter; });
    // A known letter is still refused outside the set: "\t" fails with kChecksumListEscapes.
    if (escape == kEscapes.end() || !Escapes(escape->raw, escapes)) {
      return std::nullopt;
    }
    name += escape->raw;
  }
  return name;
}

}  // namespace Fonctions

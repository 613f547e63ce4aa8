/*
 * Converts between UTF-8 bytes and code points one character at a time, keeping no state, so a
 * caller walks a string by adding each returned length to its index.
 */
#include "utf8.h"

namespace Fonctions::utf8 {

Character DecodeAt(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  char32_t min = 0;
  char32_t codePoint = 0;
  if (lead < 0x80) {
    return {1, lead};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, codePoint = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, codePoint = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, codePoint = lead & 0x07u;
  } else {
    return {1, std::nullopt};
  }
  // A sequence cut off by the end of the string stops here, before the loop could read past it.
  if (i + length > s.size()) {
    return {1, std::nullopt};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      return {1, std::nullopt};
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // The minimum rejects overlong forms: C0 AF yields 0x2F, below 0x80.
  if (codePoint < min || codePoint > 0x10FFFF || surrogate) {
    return {1, std::nullopt};
  }
  return {length, codePoint};
}

void Append(std::string& out, char32_t codePoint) {
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    // For 0xE9 the two bytes are C3 and A9.
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace Fonctions::utf8

/*
 * Converts between code points and Windows-1252 bytes through one table for 0x80 to 0x9F, which
 * decoding indexes by byte and encoding searches by value.
 */
#include "code_page_1252.h"

#include <array>

#include "utf8.h"

namespace Fonctions::cp1252 {

namespace {

// Bytes 0x80 to 0x9F; 0 marks the five bytes that Windows-1252 leaves undefined. Every other
// byte stands for the code point of the same value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char32_t> CodePointOf(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) {
    return byte;
  }
  const char32_t codePoint = kHighControls[byte - 0x80];
  return codePoint == 0 ? std::nullopt : std::optional<char32_t>(codePoint);
}

}  // namespace

char ByteOf(std::optional<char32_t> codePoint) {
  if (!codePoint) {
    return '_';
  }
  // U+0080 to U+009F are left out of this range on purpose: the table holds no such values, so a
  // C1 control ends as '_'.
  if (*codePoint < 0x80 || (*codePoint >= 0xA0 && *codePoint <= 0xFF)) {
    return static_cast<char>(*codePoint);
  }
  // The index gives the byte back: U+20AC at index 0 becomes 0x80, U+0178 at index 31 becomes
  // 0x9F.
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == *codePoint) {
      return static_cast<char>(0x80 + i);
    }
  }
  return '_';
}

std::optional<std::string> Decode(std::string_view sBytes) {
  std::string text;
  for (const char byte : sBytes) {
    const std::optional<char32_t> codePoint = CodePointOf(static_cast<unsigned char>(byte));
    // One undefined byte, such as 0x81, discards the text decoded so far.
    if (!codePoint) {
      return std::nullopt;
    }
    utf8::Append(text, *codePoint);
  }
  return text;
}

}  // namespace Fonctions::cp1252

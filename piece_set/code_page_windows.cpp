// The header's code page on Windows: the system's ANSI code page, as GetACP() gives it, unless
// that is UTF-8 (65001, a choice of the region settings). Under UTF-8 no character above ASCII
// has one byte, so a set named "relevé.été" on another Western machine would be refused and no
// accented name could be stored; such a system reads and writes Windows-1252, the sets' common
// ground, as the systems other than Windows do.
#include "windows_api.h"

#include "code_page.h"
#include "code_page_1252.h"
#include "utf8.h"

namespace Fonctions {

namespace {

// One code point as UTF-16: one unit, or a surrogate pair.
int ToUtf16(char32_t codePoint, wchar_t (&units)[2]) {
  if (codePoint < 0x10000) {
    units[0] = static_cast<wchar_t>(codePoint);
    return 1;
  }
  const char32_t bits = codePoint - 0x10000;
  units[0] = static_cast<wchar_t>(0xD800 + (bits >> 10));
  units[1] = static_cast<wchar_t>(0xDC00 + (bits & 0x3FF));
  return 2;
}

// Windows decodes the bytes its code pages leave undefined as the C1 controls (0x81 as U+0081)
// rather than refusing them; no ANSI code page holds a C1 control otherwise.
bool IsUndefinedByte(wchar_t unit) {
  return unit >= 0x80 && unit <= 0x9F;
}

}  // namespace

char HeaderByteOf(std::optional<char32_t> codePoint) {
  const UINT codePage = ::GetACP();
  if (codePage == CP_UTF8) {
    return cp1252::ByteOf(codePoint);
  }
  if (!codePoint) {
    return '_';
  }
  wchar_t units[2];
  const int unitCount = ToUtf16(*codePoint, units);
  // Without WC_NO_BEST_FIT_CHARS Windows writes a look-alike (Ł as L, ω as w) and reports no
  // substitution; with it, only a character the code page really holds comes out as itself.
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int byteCount = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, units, unitCount,
                                              bytes, sizeof bytes, nullptr, &usedDefault);
  if (byteCount != 1 || usedDefault) {
    return '_';  // unstorable, or two bytes in a double-byte code page
  }
  return bytes[0];
}

std::optional<std::string> DecodeFromHeader(std::string_view sBytes) {
  const UINT codePage = ::GetACP();
  if (codePage == CP_UTF8) {
    return cp1252::Decode(sBytes);
  }
  std::string text;
  for (const char byte : sBytes) {
    // Byte by byte: every character of the field is one byte, so a lead byte of a double-byte
    // code page on its own is no character.
    wchar_t unit = 0;
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) != 1 ||
        IsUndefinedByte(unit)) {
      return std::nullopt;
    }
    utf8::Append(text, unit);
  }
  return text;
}

}  // namespace Fonctions

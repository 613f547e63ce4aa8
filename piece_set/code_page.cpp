/*
 * Turns UTF-8 text into header bytes, one decoded character at a time, through the platform's
 * HeaderByteOf.
 */
#include "code_page.h"
#include "utf8.h"

namespace Fonctions {

std::string EncodeForHeader(std::string_view sUtf8) {
  std::string bytes;
  for (std::size_t i = 0; i < sUtf8.size();) {
    const utf8::Character character = utf8::DecodeAt(sUtf8, i);
    bytes.push_back(HeaderByteOf(character.codePoint));
    i += character.length;
  }
  return bytes;
}

}  // namespace Fonctions

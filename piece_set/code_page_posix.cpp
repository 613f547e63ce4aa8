// Off Windows the header's code page is always Windows-1252, the one of sets made on Western
// Windows machines.
#include "code_page.h"
#include "code_page_1252.h"

namespace Fonctions {

char HeaderByteOf(std::optional<char32_t> codePoint) {
  return cp1252::ByteOf(codePoint);
}

std::optional<std::string> DecodeFromHeader(std::string_view sBytes) {
  return cp1252::Decode(sBytes);
}

}  // namespace Fonctions

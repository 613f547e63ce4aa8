/*
 * Writes a digest as text, two digits a byte, high half first: 0x0a becomes "0a".
 */
#include "sha256.h"

namespace Fonctions {

std::string HexOf(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xf]);
  }
  return hex;
}

}  // namespace Fonctions

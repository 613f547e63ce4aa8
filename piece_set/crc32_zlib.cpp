/*
 * Feeds the buffer to zlib's crc32 in chunks of at most 1 GiB, since its uInt length can be
 * narrower than size_t.
 */
#include <zlib.h>

#include <algorithm>

#include "crc32.h"

namespace Fonctions {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  while (size > 0) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
    value = crc32(value, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace Fonctions

// CRC-32 (the polynomial of zlib, PNG and Ethernet) of a stream of bytes, from zlib.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Fonctions {

// The CRC of the bytes that gave `crc`, followed by these; 0 starts a message.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace Fonctions

// SHA-256's compression of 16 messages at once on AVX-512: message i in 32-bit lane i of every
// vector register, so that one instruction does the same step of the 16 messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Fonctions::sha256_avx512 {

constexpr std::size_t kLanes = 16;
constexpr std::size_t kBlock = 64;

// The chaining values of the 16 messages, word-major: words[w][lane] is word w of that lane's.
struct alignas(64) LaneWords {
  std::uint32_t words[8][kLanes];
};

// True when this processor has what Compress uses (AVX-512 F and BW).
bool Available();

// Advances every lane by `blocks` 64-byte blocks, lane i's read from data[i] on; only when
// Available(). Each data[i] must hold blocks × 64 bytes, at any alignment.
void Compress(LaneWords& state, const unsigned char* const* data, std::size_t blocks);

}  // namespace Fonctions::sha256_avx512

#include "gf16_affine.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Fonctions::gf16::affine {

namespace {

// Adds factor × the words of [from, from + size) one at a time: the last few words of a region.
void AddWordByWord(const unsigned char* from, unsigned char* to, std::size_t size, Element factor) {
  for (std::size_t at = 0; at + 1 < size; at += 2) {
    const Element product =
        Multiply(factor, static_cast<Element>(from[at] | static_cast<unsigned>(from[at + 1]) << 8));
    to[at] ^= static_cast<unsigned char>(product & 0xFFU);
    to[at + 1] ^= static_cast<unsigned char>(product >> 8);
  }
}

// The 8 × 8 block of the product by `factor` that takes input byte `from` (0 low, 1 high) to
// output byte `to`, as the affine instruction reads a matrix: output bit b's row in byte 7 - b.
[[maybe_unused]] std::uint64_t Block(const std::array<Element, 16>& columns, unsigned from,
                                     unsigned to) {
  std::uint64_t matrix = 0;
  for (unsigned b = 0; b < 8; ++b) {
    std::uint64_t row = 0;
    for (unsigned j = 0; j < 8; ++j) {
      row |= static_cast<std::uint64_t>((columns[8 * from + j] >> (8 * to + b)) & 1U) << j;
    }
    matrix |= row << (8 * (7 - b));
  }
  return matrix;
}

}  // namespace

#if defined(__x86_64__)

bool Available() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
  return available;
}

__attribute__((target("avx2,gfni"))) void MultiplyAdd(const void* src, void* dst, std::size_t size,
                                                      Element factor) {
  if (factor == 0) {
    return;
  }
  std::array<Element, 16> columns{};  // the product by factor of each bit of a word
  for (unsigned j = 0; j < 16; ++j) {
    columns[j] = Multiply(factor, static_cast<Element>(1U << j));
  }
  // The words' low bytes gathered in each lane's first quadword, their high bytes in its second:
  // the first matrix takes each half to its own half, the second each to the other.
  const auto low = static_cast<long long>(Block(columns, 0, 0));
  const auto high = static_cast<long long>(Block(columns, 1, 1));
  const auto lowToHigh = static_cast<long long>(Block(columns, 0, 1));
  const auto highToLow = static_cast<long long>(Block(columns, 1, 0));
  const __m256i same = _mm256_setr_epi64x(low, high, low, high);
  const __m256i crossed = _mm256_setr_epi64x(highToLow, lowToHigh, highToLow, lowToHigh);
  const __m256i gather = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                          2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m256i scatter = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0,
                                           8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  const auto* from = static_cast<const unsigned char*>(src);
  auto* to = static_cast<unsigned char*>(dst);
  constexpr std::size_t kVector = 32;
  std::size_t at = 0;
  for (; at + kVector <= size; at += kVector) {
    const __m256i words = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at)), gather);
    const __m256i swapped = _mm256_shuffle_epi32(words, 0x4E);
    const __m256i product = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(words, same, 0),
                                             _mm256_gf2p8affine_epi64_epi8(swapped, crossed, 0));
    auto* out = reinterpret_cast<__m256i*>(to + at);
    _mm256_storeu_si256(
        out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_shuffle_epi8(product, scatter)));
  }
  AddWordByWord(from + at, to + at, size - at, factor);
}

#else

bool Available() {
  return false;
}

void MultiplyAdd(const void* src, void* dst, std::size_t size, Element factor) {
  AddWordByWord(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), size,
                factor);
}

#endif

}  // namespace Fonctions::gf16::affine

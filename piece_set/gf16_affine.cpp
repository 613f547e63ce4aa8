#include "gf16_affine.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Fonctions::gf16 {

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

// The 8 × 8 block of the product that takes input byte `from` (0 low, 1 high) to output byte
// `to`, as the affine instruction reads a matrix: output bit b's row in byte 7 - b.
std::uint64_t Block(const std::array<Element, 16>& columns, unsigned from, unsigned to) {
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

RegionFactor PrepareFactor(Element factor) {
  RegionFactor prepared;
  prepared.value = factor;
  std::array<Element, 16> columns{};  // the product by factor of each bit of a word
  // Each column is the one before times x: a shift, and the polynomial's low terms on overflow.
  columns[0] = factor;
  for (unsigned j = 1; j < 16; ++j) {
    const Element before = columns[j - 1];
    columns[j] = static_cast<Element>((before << 1) ^ ((before & 0x8000U) != 0 ? 0x100BU : 0U));
  }
  for (unsigned from = 0; from < 2; ++from) {
    for (unsigned to = 0; to < 2; ++to) {
      prepared.blocks[from][to] = Block(columns, from, to);
    }
  }
  return prepared;
}

}  // namespace Fonctions::gf16

namespace Fonctions::gf16::affine {

#if defined(__x86_64__)

bool Available() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
  return available;
}

bool Available512() {
  static const bool available = Available() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl");
  return available;
}

// The four blocks of a factor as the vector instructions take them.
struct Quadwords {
  long long low;
  long long high;
  long long lowToHigh;
  long long highToLow;
};

Quadwords QuadwordsOf(const RegionFactor& factor) {
  return {static_cast<long long>(factor.blocks[0][0]), static_cast<long long>(factor.blocks[1][1]),
          static_cast<long long>(factor.blocks[0][1]), static_cast<long long>(factor.blocks[1][0])};
}

// The words' low bytes are gathered in each 128-bit lane's first quadword, their high bytes in its
// second: the first matrix takes each half to its own half, the second each to the other.
__attribute__((target("avx2,gfni"))) void MultiplyAdd256(const void* src, void* dst,
                                                         std::size_t size,
                                                         const RegionFactor& factor) {
  if (factor.value == 0) {
    return;
  }
  const auto [low, high, lowToHigh, highToLow] = QuadwordsOf(factor);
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
  AddWordByWord(from + at, to + at, size - at, factor.value);
}

namespace {

struct Vectors512 {
  __m512i same;
  __m512i crossed;
  __m512i gather;   // a lane's low bytes to its first quadword, its high bytes to its second
  __m512i swapped;  // the other way round
  __m512i scatter;  // back
};

// The byte numbers of a lane's even bytes, and of its odd ones, as a shuffle reads them.
constexpr long long kLowBytes = 0x0E0C0A0806040200;
constexpr long long kHighBytes = 0x0F0D0B0907050301;

// Every lane's first quadword `first`, its second `second`.
__attribute__((target("avx512f"), always_inline)) inline __m512i Repeated(long long first,
                                                                          long long second) {
  return _mm512_set_epi64(second, first, second, first, second, first, second, first);
}

__attribute__((target("avx512f,avx512bw,avx512vl,gfni"), always_inline)) inline __m512i Product512(
    __m512i bytes, const Vectors512& v) {
  const __m512i words = _mm512_shuffle_epi8(bytes, v.gather);
  const __m512i swapped = _mm512_shuffle_epi8(bytes, v.swapped);
  return _mm512_shuffle_epi8(_mm512_xor_si512(_mm512_gf2p8affine_epi64_epi8(words, v.same, 0),
                                              _mm512_gf2p8affine_epi64_epi8(swapped, v.crossed, 0)),
                             v.scatter);
}

}  // namespace

// The same on 512-bit vectors, two at a time; the last bytes through a mask, so that nothing
// outside the region is read or written.
__attribute__((target("avx512f,avx512bw,avx512vl,gfni"))) void MultiplyAdd512(
    const void* src, void* dst, std::size_t size, const RegionFactor& factor) {
  if (factor.value == 0) {
    return;
  }
  const auto [low, high, lowToHigh, highToLow] = QuadwordsOf(factor);
  const Vectors512 vectors{Repeated(low, high), Repeated(highToLow, lowToHigh),
                           Repeated(kLowBytes, kHighBytes), Repeated(kHighBytes, kLowBytes),
                           Repeated(0x0B030A0209010800, 0x0F070E060D050C04)};
  const auto* from = static_cast<const unsigned char*>(src);
  auto* to = static_cast<unsigned char*>(dst);
  constexpr std::size_t kVector = 64;
  std::size_t at = 0;
  for (; at + 2 * kVector <= size; at += 2 * kVector) {
    const __m512i first = Product512(_mm512_loadu_si512(from + at), vectors);
    const __m512i second = Product512(_mm512_loadu_si512(from + at + kVector), vectors);
    _mm512_storeu_si512(to + at, _mm512_xor_si512(_mm512_loadu_si512(to + at), first));
    _mm512_storeu_si512(to + at + kVector,
                        _mm512_xor_si512(_mm512_loadu_si512(to + at + kVector), second));
  }
  for (; at < size; at += kVector) {
    const std::size_t left = size - at;
    const __mmask64 mask = left >= kVector ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    const __m512i part = Product512(_mm512_maskz_loadu_epi8(mask, from + at), vectors);
    _mm512_mask_storeu_epi8(to + at, mask,
                            _mm512_xor_si512(_mm512_maskz_loadu_epi8(mask, to + at), part));
  }
}

// The products of `round` sources' vectors at `at`, added up, their bytes still gathered.
__attribute__((target("avx512f,avx512bw,avx512vl,gfni"), always_inline)) inline __m512i
SumOfProducts(const unsigned char* const* from, const __m512i* same, const __m512i* crossed,
              std::size_t round, std::size_t at, __mmask64 mask, __m512i gather, __m512i swap) {
  __m512i sum = _mm512_setzero_si512();
  for (std::size_t s = 0; s < round; ++s) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(mask, from[s] + at);
    // 0x96: the exclusive or of all three.
    sum = _mm512_ternarylogic_epi64(
        sum, _mm512_gf2p8affine_epi64_epi8(_mm512_shuffle_epi8(bytes, gather), same[s], 0),
        _mm512_gf2p8affine_epi64_epi8(_mm512_shuffle_epi8(bytes, swap), crossed[s], 0), 0x96);
  }
  return sum;
}

// Up to kMany sources a round, each with its two matrices held in registers; the sum is kept
// with the bytes gathered and put back in order once, before it is added to the destination.
__attribute__((target("avx512f,avx512bw,avx512vl,gfni"))) void MultiplyAddMany512(
    const void* const* srcs, const RegionFactor* const* factors, std::size_t count, void* dst,
    std::size_t size) {
  constexpr std::size_t kMany = 8;
  constexpr std::size_t kVector = 64;
  const __m512i gather = Repeated(kLowBytes, kHighBytes);
  const __m512i swap = Repeated(kHighBytes, kLowBytes);
  const __m512i scatter = Repeated(0x0B030A0209010800, 0x0F070E060D050C04);
  auto* to = static_cast<unsigned char*>(dst);
  for (std::size_t first = 0; first < count; first += kMany) {
    const std::size_t round = std::min(kMany, count - first);
    __m512i same[kMany];
    __m512i crossed[kMany];
    const unsigned char* from[kMany];
    for (std::size_t s = 0; s < round; ++s) {
      const RegionFactor& factor = *factors[first + s];
      same[s] = Repeated(static_cast<long long>(factor.blocks[0][0]),
                         static_cast<long long>(factor.blocks[1][1]));
      crossed[s] = Repeated(static_cast<long long>(factor.blocks[1][0]),
                            static_cast<long long>(factor.blocks[0][1]));
      from[s] = static_cast<const unsigned char*>(srcs[first + s]);
    }
    std::size_t at = 0;
    for (; at + kVector <= size; at += kVector) {
      const __m512i sum =
          SumOfProducts(from, same, crossed, round, at, ~__mmask64{0}, gather, swap);
      _mm512_storeu_si512(to + at, _mm512_xor_si512(_mm512_loadu_si512(to + at),
                                                    _mm512_shuffle_epi8(sum, scatter)));
    }
    if (at < size) {
      const __mmask64 mask = (__mmask64{1} << (size - at)) - 1;
      const __m512i sum = SumOfProducts(from, same, crossed, round, at, mask, gather, swap);
      _mm512_mask_storeu_epi8(to + at, mask,
                              _mm512_xor_si512(_mm512_maskz_loadu_epi8(mask, to + at),
                                               _mm512_shuffle_epi8(sum, scatter)));
    }
  }
}

void MultiplyAdd(const void* src, void* dst, std::size_t size, const RegionFactor& factor) {
  if (Available512()) {
    MultiplyAdd512(src, dst, size, factor);
  } else {
    MultiplyAdd256(src, dst, size, factor);
  }
}

#else

bool Available() {
  return false;
}

bool Available512() {
  return false;
}

void MultiplyAdd256(const void* src, void* dst, std::size_t size, const RegionFactor& factor) {
  AddWordByWord(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst), size,
                factor.value);
}

void MultiplyAdd512(const void* src, void* dst, std::size_t size, const RegionFactor& factor) {
  MultiplyAdd256(src, dst, size, factor);
}

void MultiplyAdd(const void* src, void* dst, std::size_t size, const RegionFactor& factor) {
  MultiplyAdd256(src, dst, size, factor);
}

void MultiplyAddMany512(const void* const* srcs, const RegionFactor* const* factors,
                        std::size_t count, void* dst, std::size_t size) {
  for (std::size_t s = 0; s < count; ++s) {
    MultiplyAdd256(srcs[s], dst, size, *factors[s]);
  }
}

#endif

void MultiplyAdd(const void* src, void* dst, std::size_t size, Element factor) {
  affine::MultiplyAdd(src, dst, size, PrepareFactor(factor));
}

}  // namespace Fonctions::gf16::affine

#include "sha256_lanes_avx512.h"

#include <cstdlib>
#include <utility>

#if defined(__x86_64__)
// GCC's AVX-512 intrinsics start their results from a deliberately undefined vector, which its
// uninitialised-use warnings take for a fault once inlined into a function with a target attribute.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace Fonctions::sha256_avx512 {

#if defined(__x86_64__)

bool Available() {
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return available;
}

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(64) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Truth tables of vpternlogd, bit (x << 2 | y << 1 | z) holding f(x, y, z).
constexpr int kXor3 = 0x96;
constexpr int kChoose = 0xCA;    // x ? y : z
constexpr int kMajority = 0xE8;  // at least two of the three

#define MORCELO_WIDE __attribute__((target("avx512f,avx512bw"), always_inline)) inline

MORCELO_WIDE __m512i Add(__m512i x, __m512i y) {
  return _mm512_add_epi32(x, y);
}

MORCELO_WIDE __m512i BigSigma0(__m512i x) {
  return _mm512_ternarylogic_epi32(_mm512_ror_epi32(x, 2), _mm512_ror_epi32(x, 13),
                                   _mm512_ror_epi32(x, 22), kXor3);
}

MORCELO_WIDE __m512i BigSigma1(__m512i x) {
  return _mm512_ternarylogic_epi32(_mm512_ror_epi32(x, 6), _mm512_ror_epi32(x, 11),
                                   _mm512_ror_epi32(x, 25), kXor3);
}

MORCELO_WIDE __m512i SmallSigma0(__m512i x) {
  return _mm512_ternarylogic_epi32(_mm512_ror_epi32(x, 7), _mm512_ror_epi32(x, 18),
                                   _mm512_srli_epi32(x, 3), kXor3);
}

MORCELO_WIDE __m512i SmallSigma1(__m512i x) {
  return _mm512_ternarylogic_epi32(_mm512_ror_epi32(x, 17), _mm512_ror_epi32(x, 19),
                                   _mm512_srli_epi32(x, 10), kXor3);
}

// Row r of the 16 × 16 matrix of words becomes column r: rows[i] holds lane i's block, and
// word t of every lane ends in rows[t].
MORCELO_WIDE void Transpose(__m512i (&rows)[16]) {
  __m512i pairs[16];
  for (int i = 0; i < 16; i += 2) {
    pairs[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    pairs[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // quads[4g + j]: in each 128-bit part k, word 4k + j of rows 4g to 4g + 3.
  __m512i quads[16];
  for (int g = 0; g < 4; ++g) {
    const __m512i* p = pairs + 4 * g;
    quads[4 * g + 0] = _mm512_unpacklo_epi64(p[0], p[2]);
    quads[4 * g + 1] = _mm512_unpackhi_epi64(p[0], p[2]);
    quads[4 * g + 2] = _mm512_unpacklo_epi64(p[1], p[3]);
    quads[4 * g + 3] = _mm512_unpackhi_epi64(p[1], p[3]);
  }
  // Then a 4 × 4 transpose of 128-bit parts for each j.
  for (int j = 0; j < 4; ++j) {
    const __m512i low01 = _mm512_shuffle_i32x4(quads[j], quads[4 + j], 0x44);
    const __m512i high01 = _mm512_shuffle_i32x4(quads[j], quads[4 + j], 0xEE);
    const __m512i low23 = _mm512_shuffle_i32x4(quads[8 + j], quads[12 + j], 0x44);
    const __m512i high23 = _mm512_shuffle_i32x4(quads[8 + j], quads[12 + j], 0xEE);
    rows[j] = _mm512_shuffle_i32x4(low01, low23, 0x88);
    rows[4 + j] = _mm512_shuffle_i32x4(low01, low23, 0xDD);
    rows[8 + j] = _mm512_shuffle_i32x4(high01, high23, 0x88);
    rows[12 + j] = _mm512_shuffle_i32x4(high01, high23, 0xDD);
  }
}

// Round t on the working variables s, which rotate instead of moving: a is s[-t mod 8].
template <int t>
MORCELO_WIDE void Round(__m512i (&s)[8], __m512i word) {
  __m512i& a = s[(8 - t % 8) % 8];
  const __m512i b = s[(9 - t % 8) % 8];
  const __m512i c = s[(10 - t % 8) % 8];
  __m512i& d = s[(11 - t % 8) % 8];
  const __m512i e = s[(12 - t % 8) % 8];
  const __m512i f = s[(13 - t % 8) % 8];
  const __m512i g = s[(14 - t % 8) % 8];
  __m512i& h = s[(15 - t % 8) % 8];
  const __m512i hkw = Add(h, Add(word, _mm512_set1_epi32(static_cast<int>(kRoundConstants[t]))));
  const __m512i t1 = Add(Add(hkw, _mm512_ternarylogic_epi32(e, f, g, kChoose)), BigSigma1(e));
  const __m512i t2 = Add(BigSigma0(a), _mm512_ternarylogic_epi32(a, b, c, kMajority));
  d = Add(d, t1);
  h = Add(t1, t2);  // the new a, where the next round looks for it
}

// Round t, from round 16 on extending the schedule by one word first: the ring w holds words
// t - 16 to t - 1, and word t takes the place of word t - 16.
template <int t>
MORCELO_WIDE void ScheduledRounds(__m512i (&s)[8], __m512i (&w)[16]) {
  constexpr int j = t % 16;
  if constexpr (t >= 16) {
    w[j] = Add(Add(SmallSigma1(w[(j + 14) % 16]), w[(j + 9) % 16]),
               Add(SmallSigma0(w[(j + 1) % 16]), w[j]));
  }
  Round<t>(s, w[j]);
  if constexpr (t + 1 < 64) {
    ScheduledRounds<t + 1>(s, w);
  }
}

}  // namespace

__attribute__((target("avx512f,avx512bw"))) void Compress(LaneWords& state,
                                                          const unsigned char* const* data,
                                                          std::size_t blocks) {
  // Each 32-bit word is read big-endian.
  const __m512i byteOrder =
      _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  __m512i chain[8];
  for (int i = 0; i < 8; ++i) {
    chain[i] = _mm512_load_si512(state.words[i]);
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    __m512i w[16];
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      w[lane] = _mm512_shuffle_epi8(_mm512_loadu_si512(data[lane] + block * kBlock), byteOrder);
    }
    Transpose(w);
    __m512i s[8];
    for (int i = 0; i < 8; ++i) {
      s[i] = chain[i];
    }
    ScheduledRounds<0>(s, w);
    for (int i = 0; i < 8; ++i) {
      chain[i] = Add(chain[i], s[i]);  // 64 rounds bring a back to s[0]
    }
  }
  for (int i = 0; i < 8; ++i) {
    _mm512_store_si512(state.words[i], chain[i]);
  }
}

#undef MORCELO_WIDE

#else

bool Available() {
  return false;
}

void Compress(LaneWords&, const unsigned char* const*, std::size_t) {
  std::abort();  // never called: Available() is false here
}

#endif

}  // namespace Fonctions::sha256_avx512

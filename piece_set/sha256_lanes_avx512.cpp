#include "sha256_lanes_avx512.h"

#include <cstdlib>
#include <utility>

#if defined(__x86_64__)
// GCC's AVX-512 intrinsics start their results from a deliberately undefined vector, which its
// uninitialised-use warnings take for a fault once inlined into a function with a target attribute.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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

// The truth table of f for vpternlogd: bit (x << 2 | y << 1 | z) holds f(x, y, z). Its first
// operand is also where it writes.
template <typename F>
constexpr int TruthTable(F f) {
  int table = 0;
  for (int i = 0; i < 8; ++i) {
    table |= (f((i >> 2) & 1, (i >> 1) & 1, i & 1) & 1) << i;
  }
  return table;
}
constexpr int kXor3 = TruthTable([](int x, int y, int z) { return x ^ y ^ z; });
// Ch(e, f, g) and Maj(a, b, c) with g and c first, the operands that the round no longer needs.
constexpr int kChooseLast = TruthTable([](int g, int e, int f) { return e ? f : g; });
constexpr int kMajority =
    TruthTable([](int x, int y, int z) { return (x & y) | (x & z) | (y & z); });

// The loops over lanes and words below are unrolled whole (#pragma GCC unroll), so that the
// vectors they index stay in registers.
#define MORCELO_WIDE __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// Through the masked form, which the compiler does not reassociate: the order of the sums below
// is chosen for the latency of the rounds.
MORCELO_WIDE __m512i Add(__m512i x, __m512i y) {
  return _mm512_mask_add_epi32(x, 0xFFFF, x, y);
}

MORCELO_WIDE __m512i Xor3(__m512i x, __m512i y, __m512i z) {
  return _mm512_ternarylogic_epi32(x, y, z, kXor3);
}

MORCELO_WIDE __m512i BigSigma0(__m512i x) {
  return Xor3(_mm512_ror_epi32(x, 2), _mm512_ror_epi32(x, 13), _mm512_ror_epi32(x, 22));
}

MORCELO_WIDE __m512i BigSigma1(__m512i x) {
  return Xor3(_mm512_ror_epi32(x, 6), _mm512_ror_epi32(x, 11), _mm512_ror_epi32(x, 25));
}

MORCELO_WIDE __m512i SmallSigma0(__m512i x) {
  return Xor3(_mm512_ror_epi32(x, 7), _mm512_ror_epi32(x, 18), _mm512_srli_epi32(x, 3));
}

MORCELO_WIDE __m512i SmallSigma1(__m512i x) {
  return Xor3(_mm512_ror_epi32(x, 17), _mm512_ror_epi32(x, 19), _mm512_srli_epi32(x, 10));
}

// Row r of the 16 × 16 matrix of words becomes column r: rows[i] holds lane i's block, and
// word t of every lane ends in rows[t].
MORCELO_WIDE void Transpose(__m512i (&rows)[16]) {
  __m512i pairs[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; i += 2) {
    pairs[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    pairs[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // quads[4g + j]: in each 128-bit part k, word 4k + j of rows 4g to 4g + 3.
  __m512i quads[16];
#pragma GCC unroll 16
  for (int g = 0; g < 4; ++g) {
    const __m512i* p = pairs + 4 * g;
    quads[4 * g + 0] = _mm512_unpacklo_epi64(p[0], p[2]);
    quads[4 * g + 1] = _mm512_unpackhi_epi64(p[0], p[2]);
    quads[4 * g + 2] = _mm512_unpacklo_epi64(p[1], p[3]);
    quads[4 * g + 3] = _mm512_unpackhi_epi64(p[1], p[3]);
  }
// Then a 4 × 4 transpose of 128-bit parts for each j.
#pragma GCC unroll 16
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

MORCELO_WIDE __m512i RoundWord(__m512i word, int t) {
  return Add(word, _mm512_set1_epi32(static_cast<int>(kRoundConstants[t])));
}

// The working variables a to h of the rounds live in s, which rotates instead of moving: a is
// s[-t mod 8] in round t. Of h and d the round needs only h + K[t] + W[t] and that plus d, which
// the round before computes, so that its Ch and Maj may overwrite g and c, the next h and d.
struct Rounds {
  __m512i s[8];
  __m512i hkw;   // h + K[t] + W[t]
  __m512i dhkw;  // d + that
};

// Round t, which first extends the schedule by word t + 1 where it is past the block's own: the
// ring w holds words t - 15 to t, and word t + 1 takes the place of word t - 15.
template <int t>
MORCELO_WIDE void ScheduledRounds(Rounds& r, __m512i (&w)[16]) {
  __m512i* s = r.s;
  const __m512i a = s[(8 - t % 8) % 8];
  const __m512i b = s[(9 - t % 8) % 8];
  const __m512i c = s[(10 - t % 8) % 8];
  const __m512i e = s[(12 - t % 8) % 8];
  const __m512i f = s[(13 - t % 8) % 8];
  const __m512i g = s[(14 - t % 8) % 8];
  const __m512i hkw = r.hkw;
  const __m512i dhkw = r.dhkw;
  if constexpr (t + 1 < 64) {
    constexpr int j = (t + 1) % 16;
    if constexpr (t + 1 >= 16) {
      w[j] = Add(Add(SmallSigma1(w[(j + 14) % 16]), w[(j + 9) % 16]),
                 Add(SmallSigma0(w[(j + 1) % 16]), w[j]));
    }
    r.hkw = Add(g, RoundWord(w[j], t + 1));
    r.dhkw = Add(c, r.hkw);
  }
  // Vector additions take two cycles here: every sum starts from the terms known earliest, so
  // that the new e waits for one addition after Σ1(e), and the new a for one after Σ0(a).
  const __m512i choice = _mm512_ternarylogic_epi32(g, e, f, kChooseLast);
  const __m512i majority = _mm512_ternarylogic_epi32(c, a, b, kMajority);
  const __m512i sigma1 = BigSigma1(e);
  const __m512i t1 = Add(Add(hkw, choice), sigma1);
  s[(11 - t % 8) % 8] = Add(Add(dhkw, choice), sigma1);        // the new e, in d's place
  s[(15 - t % 8) % 8] = Add(Add(t1, majority), BigSigma0(a));  // the new a, in h's place
  if constexpr (t + 1 < 64) {
    ScheduledRounds<t + 1>(r, w);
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
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    chain[i] = _mm512_load_si512(state.words[i]);
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    __m512i w[16];
#pragma GCC unroll 16
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      w[lane] = _mm512_shuffle_epi8(_mm512_loadu_si512(data[lane] + block * kBlock), byteOrder);
    }
    Transpose(w);
    Rounds r;
#pragma GCC unroll 16
    for (int i = 0; i < 8; ++i) {
      r.s[i] = chain[i];
    }
    r.hkw = Add(chain[7], RoundWord(w[0], 0));
    r.dhkw = Add(chain[3], r.hkw);
    ScheduledRounds<0>(r, w);
    // 64 rounds bring a back to s[0]; h and d are the g and c that round 63 left in place.
#pragma GCC unroll 16
    for (int i = 0; i < 8; ++i) {
      chain[i] = Add(chain[i], r.s[i]);
    }
  }
#pragma GCC unroll 16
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

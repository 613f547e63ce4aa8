// Arithmetic in GF(2^16) with the generator polynomial x^16 + x^12 + x^3 + x + 1 (0x1100B), the
// field of the recovery files' Reed-Solomon code. A region is a run of little-endian 16-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Fonctions::gf16 {

using Element = std::uint16_t;

Element Multiply(Element a, Element b);
// The element whose product with a is 1; a must not be 0.
Element Inverse(Element a);
Element Power(Element a, std::uint32_t exponent);

// The constants of the first `count` input slices: 2^n for each n from 1 on that is a multiple
// of none of 3, 5, 17 and 257, so that every constant generates the whole multiplicative group
// and no two slices share one.
std::vector<Element> InputConstants(std::size_t count);

// dst ^= factor * src, word by word, over `size` bytes (even); dst at an even address. Fastest
// when src and dst sit at the same offset from a kRegionAlignment boundary; otherwise src is
// copied first.
void MultiplyAdd(const void* src, void* dst, std::size_t size, Element factor);
inline constexpr std::size_t kRegionAlignment = 64;

// A factor made ready for many regions: the affine code's 8 × 8 bit blocks of its product (input
// byte to output byte, low 0, high 1), worked out once instead of at every region.
struct RegionFactor {
  Element value = 0;
  std::uint64_t blocks[2][2] = {};  // [from][to]
};
RegionFactor PrepareFactor(Element factor);
void MultiplyAdd(const void* src, void* dst, std::size_t size, const RegionFactor& factor);
// dst ^= the sum of factors[s] × srcs[s] over the `count` sources, `size` bytes (even) of each:
// where the processor has the instructions, the destination is read and written once for up to
// eight sources instead of once each.
void MultiplyAddMany(const void* const* srcs, const RegionFactor* const* factors, std::size_t count,
                     void* dst, std::size_t size);

// A buffer aligned for regions, of `size` bytes set to zero.
struct AlignedDeleter {
  void operator()(char* p) const;
};
using AlignedBuffer = std::unique_ptr<char[], AlignedDeleter>;
AlignedBuffer NewAlignedBuffer(std::size_t size);

}  // namespace Fonctions::gf16

// GF(2^16) region multiplication by the processor's GF(2) affine instructions (GFNI, on 256-bit
// AVX2 or 512-bit AVX-512 vectors): a product by a constant is a 16 × 16 bit matrix, four 8 × 8
// blocks that the instruction applies to every byte. Several times faster than the library's
// table code; processors without these instructions keep the library's.
#pragma once

#include <cstddef>

#include "gf16.h"

namespace Fonctions::gf16::affine {

// True when this processor has the 256-bit instructions.
bool Available();
// True when it also has the 512-bit ones (AVX-512 BW and VL).
bool Available512();

// dst ^= factor * src over `size` bytes (even), regions at any address, with the widest vectors
// the processor has; only when Available().
void MultiplyAdd(const void* src, void* dst, std::size_t size, Element factor);
void MultiplyAdd(const void* src, void* dst, std::size_t size, const RegionFactor& factor);

// The same on vectors of one width: the 256-bit code only when Available(), the 512-bit code
// only when Available512().
void MultiplyAdd256(const void* src, void* dst, std::size_t size, const RegionFactor& factor);
void MultiplyAdd512(const void* src, void* dst, std::size_t size, const RegionFactor& factor);
// The sum of several products added at once, on 512-bit vectors; only when Available512().
void MultiplyAddMany512(const void* const* srcs, const RegionFactor* const* factors,
                        std::size_t count, void* dst, std::size_t size);

}  // namespace Fonctions::gf16::affine

namespace Fonctions::gf16 {

// The library's region code alone, which the affine code is checked against.
void LibraryMultiplyAdd(const void* src, void* dst, std::size_t size, Element factor);

}  // namespace Fonctions::gf16

// GF(2^16) region multiplication by the processor's GF(2) affine instructions (GFNI with AVX2):
// a product by a constant is a 16 × 16 bit matrix, four 8 × 8 blocks that the instruction
// applies to every byte. Some three times faster than the library's table code; processors
// without these instructions keep the library's.
#pragma once

#include <cstddef>

#include "gf16.h"

namespace Fonctions::gf16::affine {

// True when this processor has the instructions.
bool Available();

// dst ^= factor * src over `size` bytes (even), regions at any address; only when Available().
void MultiplyAdd(const void* src, void* dst, std::size_t size, Element factor);

}  // namespace Fonctions::gf16::affine

namespace Fonctions::gf16 {

// The library's region code alone, which the affine code is checked against.
void LibraryMultiplyAdd(const void* src, void* dst, std::size_t size, Element factor);

}  // namespace Fonctions::gf16

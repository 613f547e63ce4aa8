// GF(2^16) from gf-complete: its split tables (16 bits by 4), which use the processor's vector
// instructions, for regions where the processor lacks the affine ones; its log tables for single
// products.
// The library's header declares its functions for C only.
extern "C" {
#include <gf_complete.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "gf16.h"
#include "gf16_affine.h"

namespace Fonctions::gf16 {

namespace {

constexpr std::uint64_t kPolynomial = 0x1100B;

// Two gf-complete fields over the same polynomial, built together so that region products and
// single products agree.
struct Fields {
  gf_t region{};
  gf_t single{};
  Fields() {
    if (gf_init_hard(&region, 16, GF_MULT_SPLIT_TABLE, GF_REGION_DEFAULT, GF_DIVIDE_DEFAULT,
                     kPolynomial, 16, 4, nullptr, nullptr) == 0 ||
        gf_init_hard(&single, 16, GF_MULT_LOG_TABLE, GF_REGION_DEFAULT, GF_DIVIDE_DEFAULT,
                     kPolynomial, 0, 0, nullptr, nullptr) == 0) {
      throw std::runtime_error("gf-complete refused GF(2^16)");
    }
  }
  ~Fields() {
    gf_free(&region, 0);
    gf_free(&single, 0);
  }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
};

// Built at the first call and shared by later calls from any thread. Concurrent first calls wait
// for one construction, and one that throws is tried again by the next call.
Fields& TheFields() {
  static Fields fields;
  return fields;
}

}  // namespace

Element Multiply(Element a, Element b) {
  gf_t& gf = TheFields().single;
  return static_cast<Element>(gf.multiply.w32(&gf, a, b));
}

Element Inverse(Element a) {
  gf_t& gf = TheFields().single;
  return static_cast<Element>(gf.inverse.w32(&gf, a));
}

// Square and multiply: square runs through a, a^2, a^4, a^8 and so on, and the set bits of
// exponent pick the factors. Exponent 13 (binary 1101) gives a × a^4 × a^8; exponent 0 gives 1.
Element Power(Element a, std::uint32_t exponent) {
  Element result = 1;
  for (Element square = a; exponent != 0; exponent >>= 1) {
    if (exponent & 1U) {
      result = Multiply(result, square);
    }
    square = Multiply(square, square);
  }
  return result;
}

std::vector<Element> InputConstants(std::size_t count) {
  std::vector<Element> constants;
  constants.reserve(count);
  for (std::uint32_t n = 1; constants.size() < count; ++n) {
    // n runs 1, 2, 4, 7, 8, 11 and on, so the first constants are 2, 4, 16, 128 and 256. Powers of
    // 2 repeat after 65535, which is 3 × 5 × 17 × 257, so at most 32768 constants differ.
    if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) {
      constants.push_back(Power(2, n));
    }
  }
  return constants;
}

// Memory from the aligned operator new[] must go back through the operator delete[] of the same
// alignment, so this and NewAlignedBuffer change together.
void AlignedDeleter::operator()(char* p) const {
  ::operator delete[](p, std::align_val_t(kRegionAlignment));
}

AlignedBuffer NewAlignedBuffer(std::size_t size) {
  auto* bytes = static_cast<char*>(::operator new[](size, std::align_val_t(kRegionAlignment)));
  std::memset(bytes, 0, size);
  return AlignedBuffer(bytes);
}

void MultiplyAdd(const void* src, void* dst, std::size_t size, Element factor) {
  if (affine::Available()) {
    affine::MultiplyAdd(src, dst, size, factor);
    return;
  }
  LibraryMultiplyAdd(src, dst, size, factor);
}

void MultiplyAdd(const void* src, void* dst, std::size_t size, const RegionFactor& factor) {
  if (affine::Available()) {
    affine::MultiplyAdd(src, dst, size, factor);
    return;
  }
  // The library works from the plain factor; the prepared blocks serve the affine code alone.
  LibraryMultiplyAdd(src, dst, size, factor.value);
}

void MultiplyAddMany(const void* const* srcs, const RegionFactor* const* factors, std::size_t count,
                     void* dst, std::size_t size) {
  if (affine::Available512()) {
    affine::MultiplyAddMany512(srcs, factors, count, dst, size);
    return;
  }
  // Addition is exclusive or, so adding one source after another gives the same sum as adding
  // several at once.
  for (std::size_t s = 0; s < count; ++s) {
    MultiplyAdd(srcs[s], dst, size, *factors[s]);
  }
}

void LibraryMultiplyAdd(const void* src, void* dst, std::size_t size, Element factor) {
  if (factor == 0 || size == 0) {
    return;
  }
  // A few words, as at the ends of a piece: one product a word. The library's region code
  // reads past such short regions when they do not begin on its boundary.
  constexpr std::size_t kFewBytes = 64;
  if (size < kFewBytes) {
    for (std::size_t at = 0; at + 1 < size; at += 2) {
      const auto* from = static_cast<const unsigned char*>(src) + at;
      auto* to = static_cast<unsigned char*>(dst) + at;
      const Element product =
          Multiply(factor, static_cast<Element>(from[0] | static_cast<unsigned>(from[1]) << 8));
      to[0] ^= static_cast<unsigned char>(product & 0xFFU);
      to[1] ^= static_cast<unsigned char>(product >> 8);
    }
    return;
  }
  constexpr std::size_t kBoundary = 16;
  const auto offset = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % kBoundary; };
  if (offset(src) != offset(dst)) {
    // The library's vector code takes both regions from the same boundary.
    constexpr std::size_t kCopy = std::size_t{64} << 10;
    // Each thread has a buffer of its own; the extra 16 bytes leave room for the shift of up to 15
    // below.
    thread_local AlignedBuffer copy = NewAlignedBuffer(kCopy + kBoundary);
    for (std::size_t done = 0; done < size; done += kCopy) {
      const std::size_t part = std::min(kCopy, size - done);
      char* to = static_cast<char*>(dst) + done;
      // The buffer starts on a 64-byte boundary, so a destination at offset 6 gets its copy at
      // offset 6 too, and the call below does not copy again. kCopy is a multiple of 16, so the
      // offset stays the same from part to part.
      char* moved = copy.get() + offset(to);
      std::memcpy(moved, static_cast<const char*>(src) + done, part);
      LibraryMultiplyAdd(moved, to, part, factor);
    }
    return;
  }
  gf_t& gf = TheFields().region;
  constexpr std::size_t kLargest = std::size_t{1} << 30;  // the library counts bytes in an int
  auto* from = static_cast<char*>(const_cast<void*>(src));
  auto* to = static_cast<char*>(dst);
  for (std::size_t done = 0; done < size;) {
    const std::size_t part = std::min(kLargest, size - done);
    // The final 1 asks the library to add the product to the destination instead of overwriting
    // it.
    gf.multiply_region.w32(&gf, from + done, to + done, factor, static_cast<int>(part), 1);
    done += part;
  }
}

}  // namespace Fonctions::gf16

/*
 * Hashes a slice's bytes as they arrive and counts them, so that Final can add the zeros still
 * missing before it ends the MD5.
 */
#include "slice_md5.h"

#include <algorithm>
#include <string>

namespace Fonctions {

struct SliceMd5::State {
  std::uint64_t sliceSize;
  std::uint64_t hashed = 0;
  Md5 md5;
};

SliceMd5::SliceMd5(std::uint64_t sliceSize) : state_(new State{sliceSize, 0, Md5()}) {}
SliceMd5::~SliceMd5() = default;

void SliceMd5::Update(const void* data, std::size_t size) {
  state_->md5.Update(data, size);
  state_->hashed += size;
}

std::optional<Md5Digest> SliceMd5::Final() {
  // Tested first because the unsigned subtraction would wrap to a huge count for a slice past its
  // size.
  if (state_->hashed < state_->sliceSize) {
    AddZeros(state_->md5, state_->sliceSize - state_->hashed);
  }
  return state_->md5.Final();
}

void AddZeros(Md5& md5, std::uint64_t count) {
  static const std::string zeros(std::size_t{64} << 10, '\0');
  while (count > 0) {
    // 150,000 zeros go in as 65,536, 65,536 and 18,928.
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    md5.Update(zeros.data(), part);
    count -= part;
  }
}

}  // namespace Fonctions

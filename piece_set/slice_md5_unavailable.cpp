// A build without recovery files asks for no slice's MD5: there is none to compare it with.
#include "slice_md5.h"

namespace Fonctions {

struct SliceMd5::State {};

SliceMd5::SliceMd5(std::uint64_t sliceSize) {
  (void)sliceSize;
}
SliceMd5::~SliceMd5() = default;

void SliceMd5::Update(const void* data, std::size_t size) {
  (void)data, (void)size;
}

std::optional<Md5Digest> SliceMd5::Final() {
  return std::nullopt;
}

}  // namespace Fonctions

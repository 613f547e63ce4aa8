// The MD5 of a recovery slice: a piece's bytes, zero-padded to the slice size when the piece is
// shorter (the set's last one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "md5.h"

namespace Fonctions {

class SliceMd5 {
 public:
  explicit SliceMd5(std::uint64_t sliceSize);
  ~SliceMd5();
  SliceMd5(const SliceMd5&) = delete;
  SliceMd5& operator=(const SliceMd5&) = delete;

  void Update(const void* data, std::size_t size);
  // Nothing when the library failed, or in a build without recovery files.
  std::optional<Md5Digest> Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Adds `count` zero bytes to a slice's MD5: the padding of a file's last slice.
void AddZeros(Md5& md5, std::uint64_t count);

}  // namespace Fonctions

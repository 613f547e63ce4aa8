// Copies ranges of one length from a source to several new files together, a small chunk of
// each at a time through a buffer of its own, and hashes each round of chunks in one call of the
// lanes, from the bytes written: the buffers of a round stay in the processor's cache between
// the read, the hash and the write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "copy_options.h"
#include "file_io.h"
#include "range_copy.h"

namespace Fonctions {

class Sha256Lanes;
class WriteBackWatch;

// One range of a lane copy: the source's bytes from sourceOffset, to target from its start.
// tag names the target for the write-back watch.
struct LaneRange {
  std::uint64_t sourceOffset = 0;
  io::File* target = nullptr;
  std::uint64_t tag = 0;
};

class LaneCopier {
 public:
  // Called after every round with the bytes copied so far into all targets; false stops the
  // copy.
  using ChunkDone = std::function<bool(std::uint64_t)>;

  explicit LaneCopier(CopyOptions options = {});

  // Copies `length` bytes of source to each range's target; hash has one lane per range, in
  // their order.
  CopyResult Copy(io::File& source, const std::vector<LaneRange>& ranges, std::uint64_t length,
                  const ChunkDone& chunkDone, Sha256Lanes& hash);

  // From now on, every range whose write-back a Copy starts goes to watch, under its range's tag.
  void TellWriteBack(WriteBackWatch* watch);

  // After a failed Copy: the range whose read or write failed, and the system's error behind it
  // (none for a source cut short).
  std::size_t FailedRange() const { return failed_; }
  const std::error_code& Error() const { return error_; }

 private:
  CopyOptions options_;
  WriteBackWatch* watch_ = nullptr;
  bool watchWaits_ = true;
  std::size_t failed_ = 0;
  std::error_code error_;
  std::size_t lanes_ = 0;  // buffers allocated
  // One chunk and a page per lane (see CopyChunkThroughPage).
  PageAlignedBuffer buffers_;
};

}  // namespace Fonctions

/*
 * Copies several equal-length ranges of one source in lockstep. Each round moves one chunk per
 * range through that lane's buffer, hashes the round in one call, starts write-back once enough
 * new bytes have gathered, and then asks chunkDone whether to go on. The buffers and the failure
 * details live in the object, so one copier serves one Copy at a time.
 */
#include "lane_copy.h"

#include <algorithm>

#include "sha256_lanes.h"
#include "write_back_watch.h"

namespace Fonctions {

LaneCopier::LaneCopier(CopyOptions options) : options_(options) {
  // A chunk of 0 would never advance done, and the loop in Copy would not end.
  options_.laneChunk = std::max<std::size_t>(options_.laneChunk, 1);
  options_.writeBackStep = std::max<std::uint64_t>(options_.writeBackStep, 1);
}

void LaneCopier::TellWriteBack(WriteBackWatch* watch) {
  // With no watch, or one that waits, Copy starts the write-back itself; otherwise it only tells
  // the watch.
  watch_ = watch;
  watchWaits_ = watch == nullptr || watch->Waits();
}

CopyResult LaneCopier::Copy(io::File& source, const std::vector<LaneRange>& ranges,
                            std::uint64_t length, const ChunkDone& chunkDone, Sha256Lanes& hash) {
  error_.clear();
  failed_ = 0;
  const std::size_t stride = options_.laneChunk + kBufferPage;
  // The buffers only grow: a later Copy with fewer ranges uses the first ones, at the same stride.
  if (lanes_ < ranges.size()) {
    buffers_ = NewPageAlignedBuffer(stride * ranges.size());
    lanes_ = ranges.size();
  }
  std::vector<const void*> written(ranges.size());
  std::uint64_t done = 0;
  std::uint64_t writtenBack = 0;
  while (done < length) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - done, options_.laneChunk));
    for (std::size_t lane = 0; lane < ranges.size(); ++lane) {
      const LaneRange& range = ranges[lane];
      std::error_code ec;
      // Each target is written from its start: its place within a page is done's.
      const CopyResult copied =
          CopyChunkThroughPage(buffers_.get() + lane * stride, source, range.sourceOffset + done,
                               size, *range.target, done, written[lane], ec);
      if (copied != CopyResult::kDone) {
        // A stop is no failure, so it leaves the failed range and the error cleared.
        if (copied != CopyResult::kStopped) {
          failed_ = lane;
          error_ = ec;
        }
        return copied;
      }
    }
    hash.Update(written.data(), size);
    done += size;
    // The last round flushes whatever is left: with a step of 8, chunks of 3 and a length of 10,
    // write-back covers [0, 9) and then [9, 10).
    if (done - writtenBack >= options_.writeBackStep || done == length) {
      for (const LaneRange& range : ranges) {
        if (watchWaits_) {
          range.target->StartWriteBack(writtenBack, done - writtenBack);
        }
        if (watch_ != nullptr) {
          watch_->Started(*range.target, writtenBack, done - writtenBack, range.tag);
        }
      }
      writtenBack = done;
    }
    if (chunkDone && !chunkDone(done * ranges.size())) {
      return CopyResult::kStopped;
    }
  }
  return CopyResult::kDone;
}

}  // namespace Fonctions

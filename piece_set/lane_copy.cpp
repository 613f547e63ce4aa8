#include "lane_copy.h"

#include <algorithm>
#include <cstring>

#include "sha256_lanes.h"
#include "write_back_watch.h"

namespace Fonctions {

namespace {

constexpr std::uint64_t kPageSize = 4096;

}  // namespace

LaneCopier::LaneCopier(CopyOptions options) : options_(options) {
  options_.laneChunk = std::max<std::size_t>(options_.laneChunk, 1);
  options_.writeBackStep = std::max<std::uint64_t>(options_.writeBackStep, 1);
}

void LaneCopier::TellWriteBack(WriteBackWatch* watch) {
  watch_ = watch;
  watchWaits_ = watch == nullptr || watch->Waits();
}

CopyResult LaneCopier::Copy(io::File& source, const std::vector<LaneRange>& ranges,
                            std::uint64_t length, const ChunkDone& chunkDone, Sha256Lanes& hash) {
  error_.clear();
  failed_ = 0;
  const std::size_t stride = options_.laneChunk + kPageSize;
  if (lanes_ < ranges.size()) {
    buffers_.reset(new (std::align_val_t{kPageSize}) char[stride * ranges.size()]);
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
      char* const page = buffers_.get() + lane * stride;
      // Each target is written from its start: its place within a page is done's.
      char* const readAt = page + (range.sourceOffset + done) % kPageSize;
      char* const writeAt = page + done % kPageSize;
      const std::size_t got = source.ReadAt(readAt, size, range.sourceOffset + done, ec);
      if (ec == std::errc::interrupted) {
        return CopyResult::kStopped;
      }
      if (ec || got < size) {
        failed_ = lane;
        error_ = ec;
        return CopyResult::kReadFailed;
      }
      if (readAt != writeAt) {
        std::memmove(writeAt, readAt, got);
      }
      if (!range.target->WriteAll(writeAt, got, ec)) {
        failed_ = lane;
        error_ = ec;
        return ec == std::errc::interrupted ? CopyResult::kStopped : CopyResult::kWriteFailed;
      }
      written[lane] = writeAt;
    }
    hash.Update(written.data(), size);
    done += size;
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

#include "range_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sha256.h"
#include "write_back_watch.h"

namespace Fonctions {

namespace {

constexpr std::uint64_t kPageSize = kBufferPage;

// Measured on tmpfs: the kernel copy keeps its speed when the source's place within a page is the
// target's or a little ahead of it (the join reading piece 1 behind its 8-byte header), and is
// 1.6 times slower when it lags behind (the split writing piece 1 behind its header), where the
// buffered copy below is faster.
bool KernelCopyKeepsItsSpeed(std::uint64_t sourceOffset, std::uint64_t targetOffset) {
  return (sourceOffset - targetOffset) % kPageSize < kPageSize / 2;
}

}  // namespace

CopyResult CopyChunkThroughPage(char* page, io::File& source, std::uint64_t sourceOffset,
                                std::size_t size, io::File& target, std::uint64_t targetOffset,
                                const void*& written, std::error_code& ec) {
  char* const readAt = page + sourceOffset % kPageSize;
  char* const writeAt = page + targetOffset % kPageSize;
  const std::size_t got = source.ReadAt(readAt, size, sourceOffset, ec);
  if (ec == std::errc::interrupted) {
    return CopyResult::kStopped;
  }
  if (ec || got < size) {
    return CopyResult::kReadFailed;
  }
  if (readAt != writeAt) {
    std::memmove(writeAt, readAt, got);
  }
  if (!target.WriteAll(writeAt, got, ec)) {
    return ec == std::errc::interrupted ? CopyResult::kStopped : CopyResult::kWriteFailed;
  }
  written = writeAt;
  return CopyResult::kDone;
}

RangeCopier::RangeCopier(CopyOptions options) : options_(options) {
  options_.kernelChunk = std::max<std::size_t>(options_.kernelChunk, 1);
  options_.bufferSize = std::max<std::size_t>(options_.bufferSize, 1);
  options_.writeBackStep = std::max<std::uint64_t>(options_.writeBackStep, 1);
  kernelRefused_ = !options_.useKernelCopy;
}

void RangeCopier::TellWriteBack(WriteBackWatch* watch, std::uint64_t tag) {
  watch_ = watch;
  watchTag_ = tag;
  watchWaits_ = watch == nullptr || watch->Waits();
}

CopyResult RangeCopier::Copy(io::File& source, std::uint64_t sourceOffset, std::uint64_t length,
                             io::File& target, std::uint64_t targetOffset,
                             const ChunkDone& chunkDone, Sha256* sha) {
  std::uint64_t done = 0;
  std::uint64_t writtenBack = 0;
  std::error_code ec;
  error_.clear();
  bool useKernel =
      sha == nullptr && !kernelRefused_ && KernelCopyKeepsItsSpeed(sourceOffset, targetOffset);
  while (done < length) {
    const std::uint64_t left = length - done;
    std::size_t moved = 0;
    if (useKernel) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, options_.kernelChunk));
      moved = target.KernelCopyFrom(source, sourceOffset + done, size, ec);
      if (moved > 0) {
        usedKernelCopy_ = true;
      } else if (ec == std::errc::interrupted) {
        return CopyResult::kStopped;
      } else if (ec || done == 0) {
        // Refused (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP...), failed, or a first call that copies
        // nothing, as on some file systems: the plain copy carries on from here, and on a real
        // failure it tells a read from a write.
        kernelRefused_ = true;
        useKernel = false;
        continue;
      } else {
        return CopyResult::kReadFailed;  // the source ended early: it changed under us
      }
    } else {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, options_.bufferSize));
      if (!buffer_) {
        buffer_ = NewPageAlignedBuffer(options_.bufferSize + kPageSize);
      }
      const void* written = nullptr;
      const CopyResult copied =
          CopyChunkThroughPage(buffer_.get(), source, sourceOffset + done, size, target,
                               targetOffset + done, written, ec);
      if (copied != CopyResult::kDone) {
        if (copied != CopyResult::kStopped) {
          error_ = ec;
        }
        return copied;
      }
      if (sha != nullptr) {
        sha->Update(written, size);
      }
      moved = size;
    }
    done += moved;
    if (done - writtenBack >= options_.writeBackStep || done == length) {
      if (watch_ == nullptr || watchWaits_) {
        target.StartWriteBack(targetOffset + writtenBack, done - writtenBack);
      }
      if (watch_ != nullptr) {
        watch_->Started(target, targetOffset + writtenBack, done - writtenBack, watchTag_);
      }
      writtenBack = done;
    }
    if (chunkDone && !chunkDone(done)) {
      return CopyResult::kStopped;
    }
  }
  return CopyResult::kDone;
}

}  // namespace Fonctions

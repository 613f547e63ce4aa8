#include "range_copy.h"

#include <algorithm>

namespace Fonctions {

RangeCopier::RangeCopier(CopyOptions options) : options_(options) {
  options_.kernelChunk = std::max<std::size_t>(options_.kernelChunk, 1);
  options_.bufferSize = std::max<std::size_t>(options_.bufferSize, 1);
  options_.writeBackStep = std::max<std::uint64_t>(options_.writeBackStep, 1);
  kernelRefused_ = !options_.useKernelCopy;
}

CopyResult RangeCopier::Copy(io::File& source, std::uint64_t sourceOffset, std::uint64_t length,
                             io::File& target, std::uint64_t targetOffset,
                             const ChunkDone& chunkDone) {
  std::uint64_t done = 0;
  std::uint64_t writtenBack = 0;
  std::error_code ec;
  while (done < length) {
    const std::uint64_t left = length - done;
    std::size_t moved = 0;
    if (!kernelRefused_) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, options_.kernelChunk));
      moved = target.KernelCopyFrom(source, sourceOffset + done, size, ec);
      if (moved > 0) {
        usedKernelCopy_ = true;
      } else if (ec || done == 0) {
        // Refused (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP...), failed, or a first call that copies
        // nothing, as on some file systems: the plain copy carries on from here, and on a real
        // failure it tells a read from a write.
        kernelRefused_ = true;
        continue;
      } else {
        return CopyResult::kReadFailed;  // the source ended early: it changed under us
      }
    } else {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, options_.bufferSize));
      buffer_.resize(options_.bufferSize);
      const std::size_t got = source.ReadAt(buffer_.data(), size, sourceOffset + done, ec);
      if (ec || got < size) {
        return CopyResult::kReadFailed;
      }
      if (!target.WriteAll(buffer_.data(), got, ec)) {
        return CopyResult::kWriteFailed;
      }
      moved = got;
    }
    done += moved;
    if (done - writtenBack >= options_.writeBackStep || done == length) {
      target.StartWriteBack(targetOffset + writtenBack, done - writtenBack);
      writtenBack = done;
    }
    if (chunkDone && !chunkDone(done)) {
      return CopyResult::kStopped;
    }
  }
  return CopyResult::kDone;
}

}  // namespace Fonctions

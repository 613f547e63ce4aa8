// Moves a range of one file to the end of another: inside the kernel where the system allows it,
// through a small buffer otherwise. Memory stays bounded whatever the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#include "copy_options.h"
#include "file_io.h"

namespace Fonctions {

class Sha256;
class WriteBackWatch;

enum class CopyResult { kDone, kReadFailed, kWriteFailed, kStopped };

// A buffer of the buffered copies, aligned on a page.
inline constexpr std::size_t kBufferPage = 4096;
struct PageAlignedDelete {
  void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{kBufferPage}); }
};
using PageAlignedBuffer = std::unique_ptr<char[], PageAlignedDelete>;
inline PageAlignedBuffer NewPageAlignedBuffer(std::size_t size) {
  return PageAlignedBuffer(new (std::align_val_t{kBufferPage}) char[size]);
}

// One chunk of a buffered copy: `size` bytes of source from sourceOffset, read into `page` (a
// chunk and a page long) at their place within a page, moved to targetOffset's place when the
// two differ, then written to target. `written` points at the bytes written. The kernel's copies
// between places that differ measured two to three times slower than one move in memory. A source
// cut short is a read failure with no error; a call cut short by a stop request is kStopped.
CopyResult CopyChunkThroughPage(char* page, io::File& source, std::uint64_t sourceOffset,
                                std::size_t size, io::File& target, std::uint64_t targetOffset,
                                const void*& written, std::error_code& ec);

class RangeCopier {
 public:
  // Called after every chunk with the bytes copied so far by this Copy; false stops the copy.
  using ChunkDone = std::function<bool(std::uint64_t)>;

  explicit RangeCopier(CopyOptions options = {});

  // Copies length bytes of source from sourceOffset to target, whose current position (and
  // length) is targetOffset. The kernel copy is skipped when the source lags behind the target
  // within a page, where it is slow. A call cut short by a stop request ends it as stopped. With
  // a hash, the copy goes through the buffer and each chunk is hashed from the bytes written: a
  // source rewritten meanwhile never gives a checksum the copy does not have.
  CopyResult Copy(io::File& source, std::uint64_t sourceOffset, std::uint64_t length,
                  io::File& target, std::uint64_t targetOffset, const ChunkDone& chunkDone,
                  Sha256* hash = nullptr);

  // From now on, every range whose write-back a Copy starts goes to watch, for the file `tag`.
  // A watch that waits for nothing (files in memory) has no write-back started for it.
  void TellWriteBack(WriteBackWatch* watch, std::uint64_t tag);

  // Whether any byte went through the kernel copy (for the tests of both roads).
  bool UsedKernelCopy() const { return usedKernelCopy_; }
  // The system's error behind the last Copy's read or write failure; none when it gave none (a
  // source cut short, a failed hashing) or the copy did not fail.
  const std::error_code& Error() const { return error_; }

 private:
  CopyOptions options_;
  bool kernelRefused_ = false;
  bool usedKernelCopy_ = false;
  std::error_code error_;
  WriteBackWatch* watch_ = nullptr;
  std::uint64_t watchTag_ = 0;
  bool watchWaits_ = true;
  // A page longer than the chunk (see CopyChunkThroughPage).
  PageAlignedBuffer buffer_;
};

}  // namespace Fonctions

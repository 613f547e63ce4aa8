// What of a command's written bytes is on the device while it still writes. The copy starts the
// write-back of each range it finishes; the watch waits for those ranges in turn, on a thread of
// its own, so that the copy never waits on its account. It waits through a second handle of the
// same open file (a new opening would, on FUSE, drop the file's cache and wait for its
// write-back), which shares what the device reports with the file's own flush: a failure the
// watch learns of first is the watch's to report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>

#include "file_io.h"

namespace Fonctions {

class WriteBackWatch {
 public:
  // Without `waits` (files kept in memory: io::KeepsFilesInMemory), every range counts at once,
  // as where the system cannot tell, and no thread watches.
  explicit WriteBackWatch(bool waits = true);
  // Waits for nothing more: the files are let go as soon as the system returns from the range
  // being waited for, which the end waits for up to 50 ms.
  ~WriteBackWatch();
  WriteBackWatch(const WriteBackWatch&) = delete;
  WriteBackWatch& operator=(const WriteBackWatch&) = delete;

  // The range of file whose write-back the copy started; it counts once its data are on the
  // device. tag names the file for a failure. Where the system cannot tell when a range is there
  // (off Linux), it counts at once. Any thread.
  void Started(const io::File& file, std::uint64_t offset, std::uint64_t size, std::uint64_t tag);
  // Whether ranges are waited for: where they are not, the copy need not start their write-back.
  bool Waits() const;
  // Bytes of the ranges known to be on the device so far.
  std::uint64_t OnDevice() const;

  struct Failure {
    std::uint64_t tag = 0;
    std::error_code error;
  };
  // Once every file was flushed: waits until the watch has let go of them, and gives the first
  // failure the device reported to the watch rather than to a file's flush.
  std::optional<Failure> Finish();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace Fonctions

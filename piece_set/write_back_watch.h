// What of a command's written bytes is on the device while it still writes. The copy starts the
// write-back of each range it finishes; the watch waits for those ranges in turn, on a thread of
// its own and through a second opening of each file, so that the copy never waits on its account
// and a failure the device reports stays for the file's own flush to find.
#pragma once

#include <cstdint>
#include <memory>

#include "file_io.h"

namespace Fonctions {

class WriteBackWatch {
 public:
  WriteBackWatch();
  // Waits for nothing more: the files are let go at once, the one being waited for when the system
  // returns, which the end waits for up to 50 ms.
  ~WriteBackWatch();
  WriteBackWatch(const WriteBackWatch&) = delete;
  WriteBackWatch& operator=(const WriteBackWatch&) = delete;

  // The range of file whose write-back the copy started; it counts once its data are on the
  // device. Where the system cannot tell that (Windows, no /proc), it counts at once. Any thread.
  void Started(const io::File& file, std::uint64_t offset, std::uint64_t size);
  // Bytes of the ranges known to be on the device so far.
  std::uint64_t OnDevice() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace Fonctions

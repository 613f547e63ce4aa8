// A file that goes with the process, however the process ends: held from its creation to the
// moment it is put in place, so that even a killed command leaves none of its temporaries behind.
// On Windows a handle of its own carries the file's delete disposition, and the system removes
// the file with the last handle on it, at the latest when the process ends. Elsewhere it holds
// nothing: the next command's recovery removes what a dead command left.
#pragma once

#include <system_error>

#include "file_io.h"

namespace Fonctions::io {

class RemovedOnExit {
 public:
  RemovedOnExit() = default;
  RemovedOnExit(RemovedOnExit&& other) noexcept;
  RemovedOnExit& operator=(RemovedOnExit&& other) noexcept;
  RemovedOnExit(const RemovedOnExit&) = delete;
  RemovedOnExit& operator=(const RemovedOnExit&) = delete;
  ~RemovedOnExit();

  // The file open in `file`, which File::CreateNew made. Holds nothing where the system cannot
  // (the file then stays until it is removed by name).
  static RemovedOnExit Hold(const File& file);
  bool IsHeld() const;
  // The file stays: the disposition taken off, the handle let go. Just before the file's rename
  // into place. False with ec when the system refused; the file then still goes.
  bool Keep(std::error_code& ec);
  // Lets the handle go with the disposition on: true when the file is then removed (now, or with
  // the last handle on it), false when nothing was held and the file is to be removed by name.
  bool Drop();

 private:
#ifdef _WIN32
  void* handle_ = reinterpret_cast<void*>(-1);
#endif
};

#ifndef _WIN32
inline RemovedOnExit::RemovedOnExit(RemovedOnExit&&) noexcept {}
inline RemovedOnExit& RemovedOnExit::operator=(RemovedOnExit&&) noexcept {
  return *this;
}
inline RemovedOnExit::~RemovedOnExit() = default;
inline RemovedOnExit RemovedOnExit::Hold(const File&) {
  return {};
}
inline bool RemovedOnExit::IsHeld() const {
  return false;
}
inline bool RemovedOnExit::Keep(std::error_code& ec) {
  ec.clear();
  return true;
}
inline bool RemovedOnExit::Drop() {
  return false;
}
#endif

}  // namespace Fonctions::io

// Descriptors on POSIX systems; system_handle_windows.cpp is its twin.
#include <unistd.h>

#include <cerrno>

#include "system_handle.h"

namespace Fonctions::io {

bool SystemHandle::IsOpen() const {
  return native_ >= 0;
}

void SystemHandle::Reset(Native native) {
  if (IsOpen()) {
    ::close(native_);
  }
  native_ = native;
}

bool SystemHandle::Close() {
  const Native native = Release();
  // Linux closes the descriptor even when close() fails, so it is never retried.
  return native < 0 || ::close(native) == 0 || errno == EINTR;
}

}  // namespace Fonctions::io

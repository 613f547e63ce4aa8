// Handles on Windows; system_handle_posix.cpp is its twin.
#include "windows_api.h"

#include "system_handle.h"

namespace Fonctions::io {

bool SystemHandle::IsOpen() const {
  return native_ != INVALID_HANDLE_VALUE && native_ != nullptr;
}

void SystemHandle::Reset(Native native) {
  if (IsOpen()) {
    ::CloseHandle(native_);
  }
  native_ = native;
}

bool SystemHandle::Close() {
  const bool open = IsOpen();
  // Openness is read before Release(), which sets native_ to None(); afterwards IsOpen() would be
  // false. Closing an empty handle, or closing twice, returns true.
  const Native native = Release();
  return !open || ::CloseHandle(native);
}

}  // namespace Fonctions::io

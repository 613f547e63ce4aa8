// The one owner of an open descriptor (POSIX) or handle (Windows) that the file layer's objects
// hold: move-only, closed quietly when it goes; Close() reports. system_handle_posix.cpp and
// system_handle_windows.cpp are the twins.
#pragma once

namespace Fonctions::io {

class SystemHandle {
 public:
  // No handle: -1 on POSIX; INVALID_HANDLE_VALUE on Windows, where a null handle (what a refused
  // mapping returns) counts as none too.
#ifdef _WIN32
  using Native = void*;  // a HANDLE
  static Native None() {
    return reinterpret_cast<void*>(-1);
  }
#else
  using Native = int;
  static constexpr Native None() {
    return -1;
  }
#endif

  SystemHandle() = default;
  explicit SystemHandle(Native native) : native_(native) {}
  SystemHandle(SystemHandle&& other) noexcept : native_(other.Release()) {}
  SystemHandle& operator=(SystemHandle&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }
  SystemHandle(const SystemHandle&) = delete;
  SystemHandle& operator=(const SystemHandle&) = delete;
  ~SystemHandle() {
    Reset();
  }

  Native get() const {
    return native_;
  }
  bool IsOpen() const;
  // Gives the handle up to the caller, open.
  Native Release() {
    const Native native = native_;
    native_ = None();
    return native;
  }
  // Closes the handle held, quietly, and holds native instead.
  void Reset(Native native = None());
  // Closes the handle held; false when the system reports a failure, which errno or
  // GetLastError() then tells. Never retried: the handle is gone either way.
  bool Close();

 private:
  Native native_ = None();
};

}  // namespace Fonctions::io

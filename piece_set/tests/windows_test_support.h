// What the Windows tests of the engine share: the messages they expect, another program's handle
// on a file, attributes and fresh names.
#pragma once

#include "windows_api.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {

namespace msg = Fonctions::messages;
inline constexpr std::uint64_t kKB = 1024;

inline const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
inline const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};

inline Shown Unwritable(const std::string& name) {
  return {std::string(msg::kUnwritableTitle), msg::Unwritable(name)};
}

inline DWORD AttributesOf(const fs::path& path) {
  return ::GetFileAttributesW(path.c_str());
}

// Another program's handle on a file, with the sharing it grants to everyone else.
class OtherHandle {
 public:
  OtherHandle(const fs::path& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

inline std::string UniqueName(const std::string& stem) {
  std::random_device seed;
  return stem + std::to_string(seed()) + ".bin";
}

}  // namespace morcelo_test

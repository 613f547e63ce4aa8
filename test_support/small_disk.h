// A small disk of its own for a test: a tmpfs of a chosen size, mounted on a fresh folder and
// gone with the object. Linux only; mounting needs root (as in CI), elsewhere Mounted() is false.
#pragma once

#include <cstdint>
#include <filesystem>

#include "test_support.h"

namespace morcelo_test {

class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const fs::path& path() const { return mountPoint_.path(); }
  fs::path operator/(const std::string& name) const { return mountPoint_ / name; }
  // The bytes a file may still take there; its unit, a page.
  std::uint64_t FreeBytes() const;
  static constexpr std::uint64_t kUnit = 4096;
  // From now on nothing can be written there.
  void MakeReadOnly();

 private:
  ScratchFolder mountPoint_;
  bool mounted_ = false;
};

}  // namespace morcelo_test

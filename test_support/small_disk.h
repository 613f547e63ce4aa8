// A small disk of its own for a test, mounted on a fresh folder and gone with the object: a tmpfs,
// or an ext4 image through a loop device. Linux only; mounting needs root (as in CI), and an
// ext4 image a loop device and mkfs.ext4; without them Mounted() is false.
#pragma once

#include <cstdint>
#include <filesystem>

#include "test_support.h"

namespace morcelo_test {

class SmallDisk {
 public:
  // kExt4Reserved keeps a quarter of its blocks for the user its resuid option names (nobody),
  // which ordinary users, and root without CAP_SYS_RESOURCE, cannot fill.
  enum class Kind { kTmpfs, kExt4, kExt4Reserved };
  explicit SmallDisk(std::uint64_t bytes, Kind kind = Kind::kTmpfs);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const fs::path& path() const { return mountPoint_.path(); }
  fs::path operator/(const std::string& name) const { return mountPoint_ / name; }
  // The bytes files may still take there, and its unit (a page, an ext4 block).
  std::uint64_t FreeBytes() const;
  static constexpr std::uint64_t kUnit = 4096;
  // Fills what room is left with the file `name`, as another program would.
  void FillUp(const std::string& name) const;
  // From now on nothing can be written there.
  void MakeReadOnly();

 private:
  ScratchFolder image_;
  ScratchFolder mountPoint_;
  bool mounted_ = false;
};

}  // namespace morcelo_test

#include "small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace morcelo_test {

SmallDisk::SmallDisk(std::uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::geteuid() == 0 &&
             ::mount("morcelo-test", mountPoint_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    ::umount2(mountPoint_.path().c_str(), MNT_DETACH);
  }
}

std::uint64_t SmallDisk::FreeBytes() const {
  struct statvfs info {};
  if (::statvfs(mountPoint_.path().c_str(), &info) != 0) {
    throw std::runtime_error("cannot examine the small disk");
  }
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void SmallDisk::MakeReadOnly() {
  if (::mount(nullptr, mountPoint_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    throw std::runtime_error("cannot make the small disk read-only");
  }
}

}  // namespace morcelo_test

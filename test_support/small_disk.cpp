#include "small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace morcelo_test {

namespace {

// An ext4 file system of `bytes` in a file: 4 KiB blocks, no journal and, unless reserved, no
// blocks kept for root, so that its free room is what files can take.
bool MountExt4Image(const fs::path& image, std::uint64_t bytes, const fs::path& mountPoint,
                    bool reserved) {
  const std::string commands =
      std::string("mkfs.ext4 -q -F -b 4096 -m ") + (reserved ? "25" : "0") + " -O ^has_journal '" +
      image.string() + "' " + std::to_string(bytes / 1024) + "k >/dev/null 2>&1 && mount -o loop" +
      (reserved ? ",resuid=65534,resgid=65534" : "") + " '" + image.string() + "' '" +
      mountPoint.string() + "' >/dev/null 2>&1";
  return std::system(commands.c_str()) == 0;
}

}  // namespace

SmallDisk::SmallDisk(std::uint64_t bytes, Kind kind) {
  if (::geteuid() != 0) {
    return;
  }
  if (kind != Kind::kTmpfs) {
    mounted_ = MountExt4Image(image_ / "disk.ext4", bytes, mountPoint_.path(),
                              kind == Kind::kExt4Reserved);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("morcelo-test", mountPoint_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    // A loop device mounted by mount(8) is let go with the file system.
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

void SmallDisk::FillUp(const std::string& name) const {
  const int fd =
      ::open((mountPoint_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot fill the small disk");
  }
  const std::vector<char> block(kUnit, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::fsync(fd);
  ::close(fd);
}

void SmallDisk::MakeReadOnly() {
  if (::mount(nullptr, mountPoint_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    throw std::runtime_error("cannot make the small disk read-only");
  }
}

}  // namespace morcelo_test

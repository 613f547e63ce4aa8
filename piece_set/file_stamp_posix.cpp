/*
 * Reads a volume's type and a file's size and modification time through Linux system calls, and
 * turns the time into one count of nanoseconds since 1970.
 */
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "file_stamp.h"

namespace Fonctions::io {

bool KeepsFileNumbers(const std::string& sFolder) {
  struct statfs volume {};
  if (::statfs(sFolder.empty() ? "." : sFolder.c_str(), &volume) != 0) {
    return true;
  }
  // vfat and msdos share FAT's number; exFAT has its own.
  return volume.f_type != MSDOS_SUPER_MAGIC && volume.f_type != EXFAT_SUPER_MAGIC;
}

std::optional<FileStamp> StampOf(const std::string& sPath) {
  struct stat info {};
  // Negative values are turned away here because the casts below would wrap them into huge
  // unsigned ones.
  if (::stat(sPath.c_str(), &info) != 0 || info.st_size < 0 || info.st_mtim.tv_sec < 0) {
    return std::nullopt;
  }
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace Fonctions::io

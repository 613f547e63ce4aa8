#include <sys/stat.h>
#include <sys/vfs.h>

#include "file_stamp.h"

namespace Fonctions::io {

namespace {

// statfs's f_type of Linux's vfat and msdos, and of its exFAT.
constexpr decltype(statfs::f_type) kFatMagic = 0x4d44;
constexpr decltype(statfs::f_type) kExFatMagic = 0x2011BAB0;

}  // namespace

bool KeepsFileNumbers(const std::string& sFolder) {
  struct statfs volume {};
  if (::statfs(sFolder.empty() ? "." : sFolder.c_str(), &volume) != 0) {
    return true;
  }
  return volume.f_type != kFatMagic && volume.f_type != kExFatMagic;
}

std::optional<FileStamp> StampOf(const std::string& sPath) {
  struct stat info {};
  if (::stat(sPath.c_str(), &info) != 0 || info.st_size < 0 || info.st_mtim.tv_sec < 0) {
    return std::nullopt;
  }
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace Fonctions::io

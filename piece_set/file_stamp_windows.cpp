/*
 * Opens a file or folder by handle just long enough to ask Windows for its file system's name, or
 * for its size and last write time, which become a byte count and nanoseconds since 1970.
 */
#include "windows_api.h"

#include "file_identity_windows.h"
#include "file_stamp.h"

namespace Fonctions::io {

namespace {

// 100 ns ticks from 1601 to 1970.
constexpr std::uint64_t kTicksTo1970 = 116'444'736'000'000'000u;

// A handle that asks for no access to the data: enough to examine any file or folder.
HANDLE OpenToExamine(const std::string& sPath) {
  const std::wstring path =
      windows::ForLongPaths(windows::FullPath(windows::Utf16FromUtf8(sPath.empty() ? "." : sPath)));
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool KeepsFileNumbers(const std::string& sFolder) {
  const HANDLE folder = OpenToExamine(sFolder);
  if (folder == INVALID_HANDLE_VALUE) {
    return true;
  }
  wchar_t fileSystem[MAX_PATH + 1] = {};
  const bool known = ::GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, nullptr,
                                                     fileSystem, MAX_PATH + 1);
  ::CloseHandle(folder);
  // A volume whose file system can't be told gets the same answer as a folder that can't be
  // opened: true.
  return !known || windows::KeepsFileNumbers(fileSystem);
}

std::optional<FileStamp> StampOf(const std::string& sPath) {
  const HANDLE file = OpenToExamine(sPath);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                              info.ftLastWriteTime.dwLowDateTime;
  // An earlier time would wrap below zero in the subtraction.
  if (!known || ticks < kTicksTo1970) {
    return std::nullopt;
  }
  // One second past 1970 is 10,000,000 ticks over the constant, which times 100 gives
  // 1,000,000,000 ns.
  return FileStamp{(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                   (ticks - kTicksTo1970) * 100};
}

}  // namespace Fonctions::io

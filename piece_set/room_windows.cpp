// The room of a folder and the reservation of a file's room, on Windows; their POSIX twins are in
// file_io_posix.cpp.
#include "windows_api.h"

#include <string_view>

#include "file_io.h"

namespace Fonctions::io {

namespace {

// The volume that holds a folder, as its root path ("C:\", "\\server\share\"), without the
// "\\?\" that a long folder path is asked with.
std::wstring VolumeOf(const std::wstring& folder) {
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(windows::ForLongPaths(folder).c_str(), volume, MAX_PATH + 1)) {
    return {};
  }
  const std::wstring_view root(volume);
  if (root.starts_with(L"\\\\?\\UNC\\")) {
    return L"\\\\" + std::wstring(root.substr(8));
  }
  if (root.starts_with(L"\\\\?\\") && root.size() >= 6 && root[5] == L':') {
    return std::wstring(root.substr(4));
  }
  return std::wstring(root);
}

// File systems on which every file takes room for each of its bytes, rounded up to whole
// clusters, and whose free room is all there is: no compression (checked apart, per folder), no
// cloned blocks in the copies this program makes.
bool CountsEveryByte(std::wstring_view name) {
  return name == L"NTFS" || name == L"FAT" || name == L"FAT32" || name == L"exFAT";
}

}  // namespace

std::optional<Room> RoomIn(const std::string& sFolder) {
  std::wstring folder = windows::FullPath(windows::Utf16FromUtf8(sFolder.empty() ? "." : sFolder));
  const std::wstring volume = VolumeOf(folder);
  if (folder.empty() || volume.empty() || ::GetDriveTypeW(volume.c_str()) == DRIVE_REMOTE) {
    return std::nullopt;
  }
  // From MAX_PATH characters on, the folder answers only in its "\\?\" form.
  const std::wstring asked = windows::ForLongPaths(folder);
  wchar_t fileSystem[MAX_PATH + 1] = {};
  const DWORD attributes = ::GetFileAttributesW(asked.c_str());
  if (!::GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                               MAX_PATH + 1) ||
      !CountsEveryByte(fileSystem) || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_COMPRESSED) != 0) {
    return std::nullopt;
  }
  ULARGE_INTEGER freeToCaller{};
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD clusters = 0;
  if (!::GetDiskFreeSpaceExW(asked.c_str(), &freeToCaller, nullptr, nullptr) ||
      !::GetDiskFreeSpaceW(volume.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &clusters)) {
    return std::nullopt;
  }
  const std::uint64_t unit = std::uint64_t{sectorsPerCluster} * bytesPerSector;
  Room room;
  room.free = freeToCaller.QuadPart;
  room.unit = unit > 0 ? unit : 1;
  if (std::wstring_view(fileSystem).starts_with(L"FAT")) {
    room.largestFile = 0xFFFFFFFFu;  // FAT32 holds a file's length in 32 bits
  }
  // NTFS gives a file the clusters of its allocation without writing them, the way to keep a
  // large file whole and a full disk from showing only at the end.
  room.reserves = std::wstring_view(fileSystem) == L"NTFS";
  return room;
}

bool File::Reserve(std::uint64_t length, std::error_code& ec) {
  ec.clear();
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
  if (length == 0 || ::SetFileInformationByHandle(handle_.get(), FileAllocationInfo, &allocation,
                                                  sizeof allocation)) {
    return true;
  }
  // Only a lack of room stops the command; a volume that reserves nothing leaves it to the writes.
  const DWORD error = ::GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
      error == ERROR_FILE_TOO_LARGE) {
    ec = {static_cast<int>(error), std::system_category()};
    return false;
  }
  return true;
}

}  // namespace Fonctions::io

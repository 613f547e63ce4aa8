/*
 * Picks a file's identity from two Windows reports, trying the 128-bit id before the 64-bit index,
 * and judges by file system name whether such ids last.
 */
#include "file_identity_windows.h"

#include <algorithm>
#include <cstring>

namespace Fonctions::windows {

std::optional<io::FileIdentity> IdentityFromReports(
    const std::optional<FILE_ID_INFO>& idInfo,
    const std::optional<BY_HANDLE_FILE_INFORMATION>& handleInfo) {
  if (idInfo) {
    const BYTE* id = idInfo->FileId.Identifier;
    if (std::any_of(id, id + sizeof idInfo->FileId.Identifier, [](BYTE b) { return b != 0; })) {
      io::FileNumber number;
      // The id's bytes in the order they are stored; only equality matters.
      std::memcpy(&number.low, id, sizeof number.low);
      std::memcpy(&number.high, id + sizeof number.low, sizeof number.high);
      return io::FileIdentity{idInfo->VolumeSerialNumber, number};
    }
  }
  if (handleInfo && (handleInfo->nFileIndexHigh != 0 || handleInfo->nFileIndexLow != 0)) {
    // High 1 and low 2 give 0x100000002. The high half is widened first, because shifting a 32-bit
    // value by 32 is undefined.
    return io::FileIdentity{
        handleInfo->dwVolumeSerialNumber,
        {(std::uint64_t{handleInfo->nFileIndexHigh} << 32) | handleInfo->nFileIndexLow, 0}};
  }
  return std::nullopt;
}

bool KeepsFileNumbers(std::wstring_view fileSystem) {
  // The prefix covers "FAT" and "FAT32"; "exFAT" begins otherwise and needs its own test.
  return !fileSystem.starts_with(L"FAT") && fileSystem != L"exFAT";
}

}  // namespace Fonctions::windows

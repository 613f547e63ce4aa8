// Which file an open handle names, from what Windows reports of it. Kept apart from the calls so
// that the reports of file systems this machine does not have (ReFS, a NAS) can be tried too.
#pragma once

#include "windows_api.h"

#include <optional>
#include <string_view>

#include "file_io.h"

namespace Fonctions::windows {

// idInfo: GetFileInformationByHandleEx(FileIdInfo), the 128-bit id; handleInfo:
// GetFileInformationByHandle, the 64-bit index; nothing for a call that failed. An id of all
// zeros is no id: file systems without 128-bit ids report that, and so do some SMB servers and
// NAS for the 64-bit index of every file, which would make every file the same one. Nothing when
// neither report has an id: the caller then compares paths.
std::optional<io::FileIdentity> IdentityFromReports(
    const std::optional<FILE_ID_INFO>& idInfo,
    const std::optional<BY_HANDLE_FILE_INFORMATION>& handleInfo);

// Whether a volume whose file system has this name (GetVolumeInformationW) keeps a file's id
// across renames: not FAT ("FAT", "FAT32") nor exFAT, whose ids are the places of folder entries.
bool KeepsFileNumbers(std::wstring_view fileSystem);

}  // namespace Fonctions::windows

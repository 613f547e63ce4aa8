// What the drive, folder and file lists show: the drive letters, a folder's chain up to its
// drive's root, the folders and files inside it in the order of the user's language.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win32_window {

// The roots of the system's drives, "C:\", "D:\", ...
std::vector<std::wstring> DriveRoots();
// The root of the drive that holds the full path sPath ("C:\"), or empty.
std::wstring DriveOf(const std::wstring& sPath);
// The folder the system takes as current on the drive of sRoot.
std::wstring CurrentFolderOn(const std::wstring& sRoot);

// sPath made full, without a trailing backslash but at a drive's root; nothing when it is no
// folder whose entries can be read.
std::optional<std::wstring> ListableFolder(const std::wstring& sPath);
// The full folder sFolder and its ancestors, the root first.
std::vector<std::wstring> FolderChain(const std::wstring& sFolder);
// The names of the folders, or of the files, directly inside sFolder, hidden and system ones left
// out, in the order of the user's language.
std::vector<std::wstring> FoldersInside(const std::wstring& sFolder);
std::vector<std::wstring> FilesInside(const std::wstring& sFolder);

// The folder, one backslash, the name: at a root the backslash is doubled, which the system reads
// as one.
std::wstring JoinPath(const std::wstring& sFolder, const std::wstring& sName);

// Whether a and b name the same file under the system's rule (case ignored).
bool SameName(const std::wstring& a, const std::wstring& b);

}  // namespace win32_window

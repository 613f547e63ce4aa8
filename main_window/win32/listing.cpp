/*
 * Turns drives, folders and files into full-path strings and sorted name lists, using Win32 calls
 * and keeping no state between calls. One directory scan serves both the folder list and the file
 * list, and differs only in which kind of entry it keeps. Failures come back as an empty list, an
 * empty optional or the root that was passed in, so callers get no error code.
 */
#include "listing.h"

#include <algorithm>
#include <cwctype>

#include "win32_api.h"

namespace win32_window {

namespace {

bool IsRoot(const std::wstring& sFolder) {
  return sFolder.size() == 3 && sFolder[1] == L':' && sFolder[2] == L'\\';
}

// Every entry of sFolder.
std::wstring Pattern(const std::wstring& sFolder) {
  return sFolder + (sFolder.ends_with(L'\\') ? L"*" : L"\\*");
}

// The entries of sFolder that are folders (wantFolders) or files, without "." and "..".
std::vector<std::wstring> Entries(const std::wstring& sFolder, bool wantFolders) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = Pattern(sFolder);
  HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be read gives the same empty list as one with nothing to show.
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Either attribute, hidden or system, is enough to leave an entry out.
    const bool hidden =
        (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    if (folder == wantFolders && !hidden && name != L"." && name != L"..") {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The user's language; names that collate alike, in a fixed order.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order =
        CompareStringEx(LOCALE_NAME_USER_DEFAULT, 0, a.c_str(), static_cast<int>(a.size()),
                        b.c_str(), static_cast<int>(b.size()), nullptr, nullptr, 0);
    // CompareStringEx returns 0 on failure; that case and a tie both fall back to code unit order,
    // so distinct names never compare as equal.
    return order != CSTR_EQUAL && order != 0 ? order == CSTR_LESS_THAN : a < b;
  });
  return names;
}

}  // namespace

std::vector<std::wstring> DriveRoots() {
  std::vector<std::wstring> roots;
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    // Bit 0 stands for A, so a mask of 4 (bit 2) yields "C:\".
    if (drives & (1u << (letter - L'A'))) {
      roots.push_back(std::wstring{letter, L':', L'\\'});
    }
  }
  return roots;
}

// Gives the root with its letter in upper case, "c:\x" becoming "C:\"; a path without a drive
// letter, such as a network share, gives an empty string.
std::wstring DriveOf(const std::wstring& sPath) {
  if (sPath.size() < 2 || sPath[1] != L':') {
    return {};
  }
  return std::wstring{static_cast<wchar_t>(std::towupper(sPath[0])), L':', L'\\'};
}

std::wstring CurrentFolderOn(const std::wstring& sRoot) {
  const std::wstring drive = sRoot.substr(0, 2);  // "C:" alone names its current folder
  std::wstring full(MAX_PATH, L'\0');
  const DWORD length = GetFullPathNameW(drive.c_str(), MAX_PATH, full.data(), nullptr);
  // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
  // more means no usable text.
  if (length == 0 || length >= MAX_PATH) {
    return sRoot;
  }
  full.resize(length);
  return full;
}

std::optional<std::wstring> ListableFolder(const std::wstring& sPath) {
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(sPath.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) {
    return std::nullopt;
  }
  full.resize(length);
  // Stops at three characters so that "C:\" keeps its backslash, while "C:\a\" becomes "C:\a".
  while (full.size() > 3 && full.back() == L'\\') {
    full.pop_back();
  }
  if (full.size() == 2 && full[1] == L':') {
    full += L'\\';
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  WIN32_FIND_DATAW found;
  // Attributes can be readable where the contents are not, so a search is actually opened.
  HANDLE search = FindFirstFileW(Pattern(full).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  FindClose(search);
  return full;
}

// Lists the ancestors from the outermost down to sFolder itself: "C:\a\b" gives "C:\", "C:\a",
// "C:\a\b".
std::vector<std::wstring> FolderChain(const std::wstring& sFolder) {
  std::vector<std::wstring> chain{sFolder};
  std::wstring folder = sFolder;
  while (!IsRoot(folder)) {
    const std::size_t cut = folder.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < 2) {
      break;
    }
    // A cut at index 2 is the backslash after the drive colon; keeping it yields a root, which
    // ends the loop.
    folder = cut == 2 ? folder.substr(0, 3) : folder.substr(0, cut);
    chain.insert(chain.begin(), folder);
  }
  return chain;
}

std::vector<std::wstring> FoldersInside(const std::wstring& sFolder) {
  return Entries(sFolder, true);
}

std::vector<std::wstring> FilesInside(const std::wstring& sFolder) {
  return Entries(sFolder, false);
}

std::wstring JoinPath(const std::wstring& sFolder, const std::wstring& sName) {
  return sFolder + L'\\' + sName;
}

// Ignores case by ordinal rules, independent of the user's language, unlike the sorting of the
// lists.
bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace win32_window

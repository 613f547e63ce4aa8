// Windows' own header, kept small and free of its min and max macros, and the conversions
// between the engine's UTF-8 and the UTF-16 of the wide-character calls.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "wide_text.h"

namespace Fonctions::windows {

// A class of SetFileInformationByHandle of Windows 10 1607 and later, which mingw-w64's headers
// leave out of their enum (behind a test that is never true); older systems refuse it.
inline constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The full form of a path, as GetFullPathNameW makes it: a relative or drive-relative path
// ("C:b.bin") taken from its current folder, '/' turned into '\\', "." and ".." resolved; empty
// when the system cannot make it. A "\\?\" path comes back as it was.
std::wstring FullPath(const std::wstring& sPath);

// A full path as the calls take it whatever its length: from MAX_PATH characters on only the
// "\\?\" form opens, which the system takes literally (a full path already has nothing left
// to resolve).
std::wstring ForLongPaths(const std::wstring& sFull);

}  // namespace Fonctions::windows

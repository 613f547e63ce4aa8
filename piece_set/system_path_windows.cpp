#include "windows_api.h"

#include <optional>

#include "system_path.h"
#include "windows_names.h"

namespace Fonctions::io {

namespace {

constexpr std::wstring_view kLiteralPrefix = L"\\\\?\\";
constexpr std::wstring_view kLiteralUncPrefix = L"\\\\?\\UNC\\";

// The long form of an existing full path, in the form it was given (without the "\\?\" that a
// long path needs for the call).
std::optional<std::wstring> LongPathName(const std::wstring& sFull) {
  const std::wstring asked = windows::ForLongPaths(sFull);
  const DWORD needed = ::GetLongPathNameW(asked.c_str(), nullptr, 0);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring result(needed, L'\0');
  const DWORD length = ::GetLongPathNameW(asked.c_str(), result.data(), needed);
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  result.resize(length);
  if (asked == sFull) {
    return result;
  }
  if (result.starts_with(kLiteralUncPrefix)) {
    return L"\\\\" + result.substr(kLiteralUncPrefix.size());
  }
  if (result.starts_with(kLiteralPrefix)) {
    return result.substr(kLiteralPrefix.size());
  }
  return result;
}

// Where the file-name part of a path begins: after its last separator, or after the drive of a
// drive-relative path ("C:b.bin"). A "\\?\" path has only backslashes.
std::size_t NameStart(const std::wstring& sPath) {
  const bool literal = sPath.starts_with(kLiteralPrefix);
  const std::size_t last = sPath.find_last_of(literal ? L"\\" : L"\\/");
  if (last != std::wstring::npos) {
    return last + 1;
  }
  return sPath.size() >= 2 && sPath[1] == L':' ? 2 : 0;
}

// The full form of a path whose file-name part is kept as given: only the folder part is made
// full, since the system's reading of a whole path turns a device name into "\\.\CON" and cuts
// trailing dots and spaces off the name. Empty when the system cannot make it.
std::wstring FullKeepingName(const std::wstring& sPath) {
  const std::size_t nameStart = NameStart(sPath);
  const std::wstring name = sPath.substr(nameStart);
  if (name.empty() || name == L"." || name == L"..") {
    return windows::FullPath(sPath);
  }
  const std::wstring given = sPath.substr(0, nameStart);
  std::wstring folder = windows::FullPath(given.empty() ? L"." : given);
  if (folder.empty()) {
    return {};
  }
  if (!folder.ends_with(L'\\')) {
    folder += L'\\';
  }
  return folder + name;
}

}  // namespace

std::string FullLongPath(const std::string& sPath) {
  const std::wstring full = FullKeepingName(windows::Utf16FromUtf8(sPath));
  if (full.empty()) {
    return sPath;  // nothing the system can resolve; the calls that use it report the failure
  }
  const std::size_t nameStart = NameStart(full);
  const std::wstring name = full.substr(nameStart);
  // A name that the system would read otherwise is refused by that name; the long form of the
  // whole path would be that of the other reading.
  if (!Win32RefusesName(windows::Utf8FromUtf16(name))) {
    if (const std::optional<std::wstring> whole = LongPathName(full)) {
      return windows::Utf8FromUtf16(*whole);
    }
  }
  // A missing file, to be reported by its name: only its folder has a long form.
  if (const std::optional<std::wstring> folder = LongPathName(full.substr(0, nameStart))) {
    return windows::Utf8FromUtf16(*folder + name);
  }
  return windows::Utf8FromUtf16(full);
}

bool SystemTakesName(const std::string& sPath) {
  const std::wstring path = windows::Utf16FromUtf8(sPath);
  if (path.starts_with(L"\\\\.\\") || path.starts_with(L"//./")) {
    return false;
  }
  return !Win32RefusesName(windows::Utf8FromUtf16(path.substr(NameStart(path))));
}

bool NamesAnotherFile(const std::string& sPath) {
  const std::wstring full = FullKeepingName(windows::Utf16FromUtf8(sPath));
  const std::wstring name = full.substr(NameStart(full));
  // FindFirstFileW reads these as wildcards; no file can bear them.
  if (name.empty() || name.find_first_of(L"*?<>\"") != std::wstring::npos) {
    return false;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(windows::ForLongPaths(full).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return false;
  }
  ::FindClose(search);
  // Names that differ in case only are one name on Windows.
  return ::CompareStringOrdinal(found.cFileName, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL;
}

}  // namespace Fonctions::io

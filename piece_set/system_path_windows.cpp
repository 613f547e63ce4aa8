#include "windows_api.h"

#include <optional>

#include "system_path.h"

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

// The last part of a full path: after its last backslash.
std::size_t NameStart(const std::wstring& sFull) {
  const std::size_t last = sFull.find_last_of(L'\\');
  return last == std::wstring::npos ? 0 : last + 1;
}

}  // namespace

std::string FullLongPath(const std::string& sPath) {
  const std::wstring full = windows::FullPath(windows::Utf16FromUtf8(sPath));
  if (full.empty()) {
    return sPath;  // nothing the system can resolve; the calls that use it report the failure
  }
  if (const std::optional<std::wstring> whole = LongPathName(full)) {
    return windows::Utf8FromUtf16(*whole);
  }
  // A missing file, to be reported by its name: only its folder has a long form.
  const std::size_t nameStart = NameStart(full);
  if (const std::optional<std::wstring> folder = LongPathName(full.substr(0, nameStart))) {
    return windows::Utf8FromUtf16(*folder + full.substr(nameStart));
  }
  return windows::Utf8FromUtf16(full);
}

bool NamesAnotherFile(const std::string& sPath) {
  const std::wstring full = windows::FullPath(windows::Utf16FromUtf8(sPath));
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

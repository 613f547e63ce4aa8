/*
 * Converts text between UTF-8 and UTF-16 and brings paths into the forms the wide-character calls
 * take. The conversions and FullPath ask the system twice, first for the size and then for the
 * text itself. ForLongPaths expects a path already made full, since nothing is resolved behind the
 * prefix it adds.
 */
#include "windows_api.h"

namespace Fonctions::windows {

std::wstring Utf16FromUtf8(std::string_view sUtf8) {
  // The system's call fails on a length of 0, so empty text is answered here.
  if (sUtf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(sUtf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, sUtf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, sUtf8.data(), size, text.data(), length);
  return text;
}

std::string Utf8FromUtf16(std::wstring_view sUtf16) {
  if (sUtf16.empty()) {
    return {};
  }
  const int size = static_cast<int>(sUtf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, sUtf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, sUtf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring FullPath(const std::wstring& sPath) {
  if (sPath.starts_with(L"\\\\?\\")) {
    return sPath;  // taken literally by every call: there is nothing to resolve, and nothing to cut
  }
  const DWORD needed = ::GetFullPathNameW(sPath.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(sPath.c_str(), needed, full.data(), nullptr);
  // The first call counts the terminating null, the second does not: 5, then 4 for "C:\a". A
  // result of needed or more means that the path grew between the two.
  if (length == 0 || length >= needed) {
    return {};
  }
  full.resize(length);
  return full;
}

std::wstring ForLongPaths(const std::wstring& sFull) {
  // MAX_PATH (260) includes the terminating null: 259 characters still pass unchanged.
  if (sFull.size() < MAX_PATH || sFull.starts_with(L"\\\\?\\")) {
    return sFull;
  }
  if (sFull.size() >= 3 && sFull[1] == L':' && sFull[2] == L'\\') {
    return L"\\\\?\\" + sFull;
  }
  if (sFull.starts_with(L"\\\\") && !sFull.starts_with(L"\\\\.\\")) {
    return L"\\\\?\\UNC\\" + sFull.substr(2);  // \\server\share\... as \\?\UNC\server\share\...
  }
  return sFull;
}

}  // namespace Fonctions::windows

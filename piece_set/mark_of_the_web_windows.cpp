#include "windows_api.h"

#include "mark_of_the_web.h"

namespace Fonctions::io {

namespace {

constexpr std::wstring_view kMarkStream = L":Zone.Identifier";
// A mark is a few lines of text; a larger stream of that name is no mark of a browser's.
constexpr DWORD kLongestMark = 64 * 1024;

// Whether the volume of an existing file keeps named streams. Where it does not, a name with a
// ':' may name another file of its own (Wine's drives create one), never a stream.
bool KeepsNamedStreams(const std::wstring& sPath) {
  const HANDLE file =
      ::CreateFileW(sPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD flags = 0;
  const bool known =
      ::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
  ::CloseHandle(file);
  return known && (flags & FILE_NAMED_STREAMS) != 0;
}

std::wstring StreamPath(const std::string& sPath) {
  return windows::ForLongPaths(windows::FullPath(windows::Utf16FromUtf8(sPath))) +
         std::wstring(kMarkStream);
}

}  // namespace

std::optional<std::string> MarkOfTheWeb(const std::string& sPath) {
  const std::wstring path = windows::ForLongPaths(windows::FullPath(windows::Utf16FromUtf8(sPath)));
  if (!KeepsNamedStreams(path)) {
    return std::nullopt;
  }
  const HANDLE stream =
      ::CreateFileW(StreamPath(sPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::string mark(kLongestMark + 1, '\0');
  DWORD got = 0;
  const bool read = ::ReadFile(stream, mark.data(), kLongestMark + 1, &got, nullptr);
  ::CloseHandle(stream);
  if (!read || got > kLongestMark) {
    return std::nullopt;
  }
  mark.resize(got);
  return mark;
}

bool GiveMarkOfTheWeb(const std::string& sPath, const std::string& sMark) {
  if (!KeepsNamedStreams(windows::ForLongPaths(windows::FullPath(windows::Utf16FromUtf8(sPath))))) {
    return false;
  }
  const HANDLE stream = ::CreateFileW(StreamPath(sPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD put = 0;
  const bool written =
      ::WriteFile(stream, sMark.data(), static_cast<DWORD>(sMark.size()), &put, nullptr) &&
      put == sMark.size();
  return ::CloseHandle(stream) && written;
}

}  // namespace Fonctions::io

// Which hidden files of a folder are this user's own, on Windows: the twin of IsOwnHidden() in
// file_io_posix.cpp, with the file's owner in its security descriptor for the Unix owner.
#include "windows_api.h"

#include <aclapi.h>

#include <optional>
#include <vector>

#include "file_io.h"

namespace Fonctions::io {

namespace {

// The SID of a token's user or default owner: an elevated administrator's new files are owned
// by the Administrators group, its token's default owner, not by the user.
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS which) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD size = 0;
  ::GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  const bool known = size > 0 && ::GetTokenInformation(token, which, buffer.data(), size, &size);
  ::CloseHandle(token);
  if (!known) {
    return {};
  }
  const PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                      : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

bool IsOwnedByThisUser(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // A volume without security (FAT) names no owner: every user may remove every file there.
  bool own = owner == nullptr;
  for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
    std::vector<BYTE> sid = TokenSid(which);
    own = own || (!sid.empty() && owner != nullptr && ::EqualSid(owner, sid.data()));
  }
  ::LocalFree(descriptor);
  return own;
}

// A regular file (no folder, no link or other reparse point, no device): how many names it has.
std::optional<DWORD> NamesOfFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & kNotAFile) != 0) {
    return std::nullopt;
  }
  return info.nNumberOfLinks;
}

bool IsFileOfOneNameHandle(HANDLE handle) {
  return NamesOfFile(handle) == DWORD{1};
}

bool IsOwnHiddenHandle(HANDLE handle) {
  return NamesOfFile(handle) && IsOwnedByThisUser(handle);
}

// A link (a reparse point) is opened itself, never followed.
HANDLE OpenItself(const std::string& sPath, DWORD access) {
  return ::CreateFileW(windows::Utf16FromUtf8(sPath).c_str(), access | READ_CONTROL,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

}  // namespace

bool IsOwnHiddenFile(const std::string& sPath) {
  const HANDLE handle = OpenItself(sPath, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool own = IsOwnHiddenHandle(handle);
  ::CloseHandle(handle);
  return own;
}

bool IsFileOfOneName(const std::string& sPath) {
  const HANDLE handle = OpenItself(sPath, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool plain = IsFileOfOneNameHandle(handle);
  ::CloseHandle(handle);
  return plain;
}

File File::OpenOwnHidden(const std::string& sPath, std::error_code& ec) {
  File file;
  file.handle_ = SystemHandle(OpenItself(sPath, GENERIC_READ));
  if (!file.handle_.IsOpen()) {
    ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    return File();
  }
  if (!IsFileOfOneNameHandle(file.handle_.get()) || !IsOwnedByThisUser(file.handle_.get())) {
    ec = std::make_error_code(std::errc::permission_denied);
    return File();
  }
  ec.clear();
  return file;
}

}  // namespace Fonctions::io

// The file layer on Windows; file_io_posix.cpp is its twin. Paths arrive in UTF-8 and are turned
// into UTF-16 here, once, for the wide-character calls.
#include "windows_api.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "file_identity_windows.h"
#include "file_io.h"

namespace Fonctions::io {

namespace {

// The engine tells a missing file from other failures by the portable codes; the others keep
// the system's own.
std::error_code ErrorOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    default:
      return {static_cast<int>(error), std::system_category()};
  }
}

std::error_code LastError() {
  return ErrorOf(::GetLastError());
}

// Antivirus scanners, indexers and sync clients open a file that was just written, or one about
// to be replaced, for a few milliseconds; a rename, a link or a removal of that file fails
// meanwhile with one of these errors.
bool MayBeHeldForAMoment(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// A call that changes names is made again while it fails so, after pauses of 20, 40, ... 180 ms
// (ten tries over about a second), before its failure counts. A failure that outlasts them is
// taken for one that stays (a folder where this user may create files but not rename them):
// until a call succeeds, the calls that follow within a moment are tried once, so that undoing
// or removing many names there does not wait a second for each.
constexpr int kTries = 10;
constexpr DWORD kPause = 20;
constexpr ULONGLONG kRefusalsLast = 2000;  // ms
// When a call last failed so for good, by GetTickCount64(); 0 since a call succeeded.
std::atomic<ULONGLONG> refusedAt{0};

template <typename Call>
bool Retried(Call call) {
  for (int tries = 1;; ++tries) {
    if (call()) {
      refusedAt = 0;
      return true;
    }
    const DWORD error = ::GetLastError();
    if (!MayBeHeldForAMoment(error)) {
      return false;
    }
    const ULONGLONG now = ::GetTickCount64();
    const ULONGLONG refused = refusedAt;
    if (tries == kTries || (refused != 0 && now - refused < kRefusalsLast)) {
      refusedAt = now;
      ::SetLastError(error);
      return false;
    }
    ::Sleep(kPause * static_cast<DWORD>(tries));
  }
}

// The path as the wide-character calls take it. A path whose full form has MAX_PATH characters
// or more (a temporary's name in a deep folder easily gets there) only opens in the "\\?\"
// form, which the system takes literally; so it is first made full and tidy (".", "..", doubled
// separators) by GetFullPathNameW, as the system would have done itself.
std::wstring Wide(const std::string& sUtf8) {
  std::wstring path = windows::Utf16FromUtf8(sUtf8);
  if (path.empty() || path.starts_with(L"\\\\?\\")) {
    return path;
  }
  const std::wstring full = windows::FullPath(path);
  if (full.size() < MAX_PATH) {
    return path;  // also when it cannot be made full: the call that uses it reports the failure
  }
  return windows::ForLongPaths(full);
}

// The largest count one ReadFile or WriteFile call takes here.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

DWORD CallSize(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kMaxCall));
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  // The 128-bit id where the system has it (Windows 8 and later; ReFS needs all of it), the
  // 64-bit index of older systems otherwise.
  FILE_ID_INFO idInfo{};
  const bool hasId = ::GetFileInformationByHandleEx(handle, FileIdInfo, &idInfo, sizeof idInfo);
  BY_HANDLE_FILE_INFORMATION handleInfo{};
  const bool hasIndex = ::GetFileInformationByHandle(handle, &handleInfo);
  return windows::IdentityFromReports(hasId ? std::optional(idInfo) : std::nullopt,
                                      hasIndex ? std::optional(handleInfo) : std::nullopt);
}

// A handle that asks for no access to the data: enough to examine any file or folder, including
// one that another program holds open without sharing.
HANDLE OpenToExamine(const std::string& sPath) {
  return ::CreateFileW(Wide(sPath).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Windows refuses to replace or remove a read-only file (Wine does not refuse the replacement).
// The attribute belongs to the file, not to one of its names: it may be taken off for such a
// step only when the file has no other name, which would keep it, and the file goes with it.
// Returns the attributes to put back should the step fail; nothing for a file that is not
// read-only or keeps other names, and for no file.
std::optional<DWORD> TakeOffReadOnly(const std::wstring& sPath) {
  const DWORD attributes = ::GetFileAttributesW(sPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return std::nullopt;
  }
  const HANDLE handle =
      ::CreateFileW(sPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  const DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (!known || info.nNumberOfLinks != 1 ||
      !::SetFileAttributesW(sPath.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL)) {
    return std::nullopt;
  }
  return attributes;
}

void PutBackAttributes(const std::wstring& sPath, const std::optional<DWORD>& attributes) {
  if (attributes) {
    ::SetFileAttributesW(sPath.c_str(), *attributes);
  }
}

// Where the file-name part of a path begins (after a drive-relative path's "C:" too).
std::size_t NamePartStart(const std::wstring& sPath) {
  const std::size_t last = sPath.find_last_of(L"\\/:");
  return last == std::wstring::npos ? 0 : last + 1;
}

// A rename within one folder with POSIX semantics (Windows 10 1709 and later, on NTFS): it also
// replaces a file that another program holds open with delete sharing, as sync clients hold a
// large file for seconds, where a plain rename is refused until they let go. Nothing where the
// system or the file system has no such rename; the plain rename then does the work.
std::optional<bool> PosixRename(const std::wstring& sFrom, const std::wstring& sTo) {
  const std::size_t nameStart = NamePartStart(sTo);
  if (sFrom.compare(0, NamePartStart(sFrom), sTo, 0, nameStart) != 0) {
    return std::nullopt;  // another folder: the name alone would not say where
  }
  const std::wstring name = sTo.substr(nameStart);
  const HANDLE file = ::CreateFileW(sFrom.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  // A name without a folder, and no root: renamed within its own folder.
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), rename->FileName);
  const bool renamed = ::SetFileInformationByHandle(file, windows::kFileRenameInfoEx, rename,
                                                    static_cast<DWORD>(buffer.size()));
  const DWORD error = renamed ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(file);
  if (!renamed && (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
                   error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_NAME)) {
    return std::nullopt;
  }
  ::SetLastError(error);
  return renamed;
}

// Renames sFrom over sTo, replacing a file of that name.
bool RenameReplacing(const std::wstring& sFrom, const std::wstring& sTo) {
  if (const std::optional<bool> renamed = PosixRename(sFrom, sTo)) {
    return *renamed;
  }
  return ::MoveFileExW(sFrom.c_str(), sTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

File File::OpenForReading(const std::string& sPath, std::error_code& ec, std::uint64_t* length) {
  // Sharing delete lets other programs rename or remove the file while it is read.
  File file;
  file.handle_ = SystemHandle(
      ::CreateFileW(Wide(sPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.handle_.IsOpen()) {
    ec = LastError();
    // A folder cannot be opened as a file at all; say so as the POSIX twin does.
    const DWORD attributes = ::GetFileAttributesW(Wide(sPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ec = std::make_error_code(std::errc::is_a_directory);
    }
    return File();
  }
  // Devices such as CON or NUL open like files but are none.
  if (::GetFileType(file.handle_.get()) != FILE_TYPE_DISK) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return File();
  }
  if (length != nullptr) {
    *length = file.Length(ec);
    if (ec) {
      return File();
    }
  }
  ec.clear();
  return file;
}

File File::CreateNew(const std::string& sPath, std::error_code& ec, std::uint32_t) {
  // Hidden while it is written; Replace() shows it under its final name. The right to delete
  // lets CreateTransient() mark it for removal.
  File file;
  file.handle_ =
      SystemHandle(::CreateFileW(Wide(sPath).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
  ec = file.handle_.IsOpen() ? std::error_code() : LastError();
  return file;
}

std::uint32_t File::PermissionsForData() const {
  return kNewFilePermissions;  // Windows has no permission bits; a new file gets the folder's ACL
}

bool File::IsOpen() const {
  return handle_.IsOpen();
}

std::uint64_t File::Length(std::error_code& ec) const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_.get(), &size)) {
    ec = LastError();
    return 0;
  }
  ec.clear();
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileIdentity> File::Identity() const {
  return IdentityOfHandle(handle_.get());
}

std::size_t File::ReadAt(void* buffer, std::size_t size, std::uint64_t offset,
                         std::error_code& ec) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // On a handle opened for synchronous access the offset of an OVERLAPPED is where the read
    // starts, and the call still waits for its data.
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(handle_.get(), bytes + done, CallSize(size - done), &got, &where)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) {
        break;
      }
      ec = ErrorOf(error);
      return done;
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  ec.clear();
  return done;
}

namespace {

// Writes all size bytes through put(bytes, count, done, &put) (a WriteFile of count bytes, done
// bytes already written), called again for what is left.
template <typename Put>
bool PutEvery(const void* data, std::size_t size, std::error_code& ec, const Put& put) {
  const auto* bytes = static_cast<const char*>(data);
  std::uint64_t done = 0;
  while (size > 0) {
    DWORD count = 0;
    if (!put(bytes, CallSize(size), done, &count)) {
      ec = LastError();
      return false;
    }
    if (count == 0) {
      ec = std::make_error_code(std::errc::io_error);
      return false;
    }
    bytes += count;
    size -= count;
    done += count;
  }
  ec.clear();
  return true;
}

}  // namespace

bool File::WriteAll(const void* data, std::size_t size, std::error_code& ec) {
  return PutEvery(data, size, ec,
                  [this](const char* bytes, DWORD count, std::uint64_t, DWORD* put) {
                    return ::WriteFile(handle_.get(), bytes, count, put, nullptr);
                  });
}

bool File::WriteAllAt(const void* data, std::size_t size, std::uint64_t offset,
                      std::error_code& ec) {
  return PutEvery(data, size, ec,
                  [this, offset](const char* bytes, DWORD count, std::uint64_t done, DWORD* put) {
                    OVERLAPPED at{};
                    at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFU);
                    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
                    return ::WriteFile(handle_.get(), bytes, count, put, &at);
                  });
}

std::size_t File::KernelCopyFrom(File& source, std::uint64_t offset, std::size_t size,
                                 std::error_code& ec) {
  // Windows has no copy between two open handles; the plain copy does the work.
  (void)source, (void)offset, (void)size;
  ec = std::make_error_code(std::errc::function_not_supported);
  return 0;
}

File File::ReadBack() const {
  return File();
}

void File::StartWriteBack(std::uint64_t offset, std::uint64_t size) {
  // The cache manager writes back lazily on its own; there is nothing to start early.
  (void)offset, (void)size;
}

bool File::WaitForWriteBack(std::uint64_t offset, std::uint64_t size, std::error_code& ec) {
  // No flush of a range here: Flush() writes the whole file.
  (void)offset, (void)size;
  ec.clear();
  return true;
}

bool File::Flush(std::error_code& ec) {
  if (!::FlushFileBuffers(handle_.get())) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

bool File::Close(std::error_code& ec) {
  if (!handle_.Close()) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

std::optional<FileIdentity> IdentityOf(const std::string& sPath) {
  const HANDLE handle = OpenToExamine(sPath);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

bool Exists(const std::string& sPath) {
  return ::GetFileAttributesW(Wide(sPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& sPath) {
  const DWORD attributes = ::GetFileAttributesW(Wide(sPath).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<Entry> LookAt(const std::string& sPath) {
  const DWORD attributes = ::GetFileAttributesW(Wide(sPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return Entry{.identity = IdentityOf(sPath),
               .folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool Replace(const std::string& sFrom, const std::string& sTo, std::error_code& ec) {
  const std::wstring from = Wide(sFrom);
  // A temporary is hidden only while it is written; under its final name it is an ordinary file
  // that folder listings show.
  const DWORD attributes = ::GetFileAttributesW(from.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) &&
      !::SetFileAttributesW(from.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN})) {
    ec = LastError();
    return false;
  }
  // The new file keeps the attributes it was created with, not those of the file it replaces.
  const std::wstring to = Wide(sTo);
  const std::optional<DWORD> readOnly = TakeOffReadOnly(to);
  if (!Retried([&] { return RenameReplacing(from, to); })) {
    ec = LastError();
    PutBackAttributes(to, readOnly);
    return false;
  }
  ec.clear();
  return true;
}

bool Remove(const std::string& sPath, std::error_code& ec) {
  const std::wstring path = Wide(sPath);
  const std::optional<DWORD> readOnly = TakeOffReadOnly(path);
  if (!Retried([&] { return ::DeleteFileW(path.c_str()); })) {
    ec = LastError();
    PutBackAttributes(path, readOnly);
    return false;
  }
  ec.clear();
  return true;
}

// MOVEFILE_WRITE_THROUGH only waits for a move that copies the file to another volume; a rename
// within a volume, or a removal, is a change of the file system's metadata, durable once NTFS
// has written its log to the device. Flushing a file commits its pending metadata changes, and a
// folder's are its entries: so the folder is opened with the one right a flush needs (for a
// folder, adding files: the command has just done so) and flushed. A file system that cannot
// flush a folder (some network shares) refuses the call, and a folder whose rights are given
// otherwise may refuse the handle: there the renamed files' own flushes must do.
bool KeepsFilesInMemory(const std::string&) {
  return false;  // a RAM disk is a driver's, and flushes like a disk
}

bool FlushFolder(const std::string& sFolder, std::error_code& ec) {
  const std::wstring folder = Wide(sFolder.empty() ? std::string(".") : sFolder);
  const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_ADD_FILE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool flushed = handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
  const DWORD error = flushed ? ERROR_SUCCESS : ::GetLastError();
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  if (!flushed && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_PARAMETER && error != ERROR_ACCESS_DENIED) {
    ec = ErrorOf(error);
    return false;
  }
  ec.clear();
  return true;
}

// A renamed file's new name is among its own pending metadata changes: each renamed file is
// opened again and flushed too, which commits the name where the folder cannot be flushed. One
// that cannot be opened for writing (read-only, or another program's without write sharing) is
// left to the folder's flush, and to the log that the others' flushes write, which holds every
// change made before.
bool FlushRenames(const std::string& sFolder, const std::vector<std::string>& sRenamed,
                  std::error_code& ec) {
  for (const std::string& path : sRenamed) {
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      continue;
    }
    const bool flushed = ::FlushFileBuffers(handle);
    ec = flushed ? std::error_code() : LastError();
    ::CloseHandle(handle);
    if (!flushed) {
      return false;
    }
  }
  return FlushFolder(sFolder, ec);
}

// --- Output files that go with the process -----------------------------------------------------

namespace {

bool SetDeleteDisposition(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition);
}

}  // namespace

File File::CreateTransient(const std::string& sFolder, std::string& sTempPath, std::error_code& ec,
                           std::uint32_t permissions) {
  // Windows has no file without a name: a hidden temporary whose delete disposition the system
  // acts on with the last handle on the file, at the latest when the process ends, however it
  // ends. Its name is not given out (sTempPath stays empty) until Keep() takes the disposition
  // off: nothing may open the file by that name meanwhile, which the disposition refuses.
  std::string path;
  File file = CreateHidden(sFolder, HiddenKind::kTemporary, path, ec, permissions);
  if (!file.IsOpen()) {
    return file;
  }
  if (SetDeleteDisposition(file.handle_.get(), true)) {
    sTempPath.clear();
  } else {
    sTempPath = std::move(path);  // a name kept from the start, as on FAT under Linux
  }
  ec.clear();
  return file;
}

bool File::Keep(const std::string& sFolder, std::string& sTempPath, std::error_code& ec) {
  if (!sTempPath.empty()) {
    ec.clear();
    return true;
  }
  // The file's own name, without its folder (the folder is the one it was created in).
  std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 32 * 1024 * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!::GetFileInformationByHandleEx(handle_.get(), FileNameInfo, info,
                                      static_cast<DWORD>(buffer.size())) ||
      !SetDeleteDisposition(handle_.get(), false)) {
    ec = LastError();
    return false;
  }
  const std::wstring_view full(info->FileName, info->FileNameLength / sizeof(wchar_t));
  const std::size_t last = full.find_last_of(L'\\');
  sTempPath = sFolder + windows::Utf8FromUtf16(
                            last == std::wstring_view::npos ? full : full.substr(last + 1));
  ec.clear();
  return true;
}

bool File::KeepsAsAnyName() {
  return false;  // its files have a hidden name from their creation: they are renamed in place
}

bool File::KeepAs(const std::string&, std::error_code& ec) {
  ec = std::make_error_code(std::errc::function_not_supported);
  return false;
}

File File::Duplicate(std::error_code& ec) const {
  // The same open file: the disposition and the data are the file's, not the handle's.
  File copy;
  const HANDLE process = ::GetCurrentProcess();
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(process, handle_.get(), process, &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    ec = LastError();
    return copy;
  }
  copy.handle_ = SystemHandle(duplicate);
  ec.clear();
  return copy;
}

// --- Replacing a set, and holding its folder ----------------------------------------------------

namespace {

// The lock file of a folder. Its name is no hidden name of NewHiddenName(), so that the recovery
// of a dead command's files never takes it for one of them.
constexpr std::string_view kLockName = ".morcelo-lock";

// The largest file-name part, in UTF-16 units, that NTFS, FAT's long names and exFAT take.
constexpr std::size_t kLongestName = 255;

}  // namespace

std::optional<std::uint64_t> LengthOfFile(const std::string& sPath, std::error_code& ec) {
  const HANDLE handle = OpenToExamine(sPath);
  if (handle == INVALID_HANDLE_VALUE) {
    ec = LastError();
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info);
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  if (!known) {
    ec = LastError();
    return std::nullopt;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || type != FILE_TYPE_DISK) {
    ec = std::make_error_code((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                  ? std::errc::is_a_directory
                                  : std::errc::invalid_argument);
    return std::nullopt;
  }
  ec.clear();
  return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

bool LinkTo(const std::string& sExisting, const std::string& sLink, std::error_code& ec) {
  // The attributes belong to the file, not to a name: the backup link is left as it is, since
  // hiding it would hide the final name too. A read-only file is kept by a rename instead: the
  // new file could take its name only by replacing it, which Windows refuses, and taking the
  // attribute off the final name would take it off the kept file, which a failed command gives
  // back.
  const std::wstring link = Wide(sLink);
  const std::wstring existing = Wide(sExisting);
  const DWORD attributes = ::GetFileAttributesW(existing.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ec = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  if (!Retried([&] { return ::CreateHardLinkW(link.c_str(), existing.c_str(), nullptr); })) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

bool Move(const std::string& sFrom, const std::string& sTo, std::error_code& ec) {
  const std::wstring from = Wide(sFrom);
  const std::wstring to = Wide(sTo);
  if (!Retried([&] { return RenameReplacing(from, to); })) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

std::vector<std::string> HiddenNamesIn(const std::string& sFolder, std::error_code& ec) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // FindExInfoBasic: long names only, so that a short name never matches the prefix.
  const HANDLE search =
      ::FindFirstFileExW(Wide(sFolder + std::string(kTemporaryPrefix) + "*").c_str(),
                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ec = error == ERROR_FILE_NOT_FOUND ? std::error_code() : ErrorOf(error);
    return names;
  }
  do {
    std::string name = windows::Utf8FromUtf16(found.cFileName);
    if (name.starts_with(kTemporaryPrefix)) {
      names.push_back(std::move(name));
    }
  } while (::FindNextFileW(search, &found));
  const DWORD error = ::GetLastError();
  ec = error == ERROR_NO_MORE_FILES ? std::error_code() : ErrorOf(error);
  ::FindClose(search);
  return names;
}

bool NameFits(const std::string& sFolder, std::string_view sName) {
  (void)sFolder;
  return windows::Utf16FromUtf8(sName).size() <= kLongestName;
}

FolderLock FolderLock::Take(const std::string& sFolder) {
  // Windows cannot lock a folder: a hidden lock file in it, opened without sharing, stands for
  // it. The system deletes it when its handle is closed, also when the holder is killed; one
  // left by a power cut opens again (OPEN_ALWAYS; a hidden file fails CREATE_ALWAYS with other
  // attributes).
  FolderLock lock;
  const std::wstring path = Wide(sFolder + std::string(kLockName));
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    lock.handle_ = SystemHandle(handle);  // the system deletes the lock file with its last handle
    lock.state_ = State::kHeld;
    return lock;
  }
  // Another holder's handle gives a sharing violation; while that holder's file is being
  // deleted, access is denied. Access denied without a lock file is a folder this user cannot
  // write in, which the command's first write reports. A file being deleted refuses every open,
  // and so GetFileAttributesW, but the folder's listing still shows it.
  const DWORD error = ::GetLastError();
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  const bool lockFileThere = search != INVALID_HANDLE_VALUE;
  if (lockFileThere) {
    ::FindClose(search);
  }
  lock.state_ = error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && lockFileThere)
                    ? State::kBusy
                    : State::kUnavailable;
  return lock;
}

FolderLock FolderLock::TakeToRead(const std::string& sFolder) {
  // Taking the lock file would create it. A command that holds it opened it without sharing, so
  // that even an open for reading fails; a lock file nobody holds is closed again at once.
  FolderLock lock;
  const std::wstring path = Wide(sFolder + std::string(kLockName));
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return lock;
  }
  const DWORD error = ::GetLastError();
  lock.state_ = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED
                    ? State::kBusy
                    : State::kUnavailable;
  return lock;
}

}  // namespace Fonctions::io

// The file layer on POSIX systems; file_io_windows.cpp is its twin.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <atomic>
#include <cerrno>

#include "file_io.h"

namespace Fonctions::io {

namespace {

// Written by a signal handler: a lock-free atomic is safe there.
std::atomic<bool> retryInterruptedCalls{true};
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether the call that just failed is made again: only when a signal cut it short and no stop
// has been asked for since.
bool MakeAgain() {
  return errno == EINTR && retryInterruptedCalls.load(std::memory_order_relaxed);
}

int Open(const std::string& sPath, int flags, mode_t mode = 0) {
  int fd = -1;
  while ((fd = ::open(sPath.c_str(), flags, mode)) < 0 && MakeAgain()) {
  }
  return fd;
}

std::error_code LastError() {
  return {errno, std::generic_category()};
}

std::string FolderOrCurrent(const std::string& sFolder) {
  return sFolder.empty() ? "." : sFolder;
}

// What a refused open for reading reports: a folder as such, anything else as an invalid file.
std::error_code NotARegularFile(const struct stat& info) {
  return std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                    : std::errc::invalid_argument);
}

FileIdentity IdentityFromStat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), {static_cast<std::uint64_t>(info.st_ino)}};
}

// In a shared folder (a sticky /tmp, a team's drop folder) another user can leave any file under
// a hidden name: only this user's own regular files are read, undone or removed.
bool IsOwnHidden(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

File File::OpenForReading(const std::string& sPath, std::error_code& ec, std::uint64_t* length) {
  // Only a regular file is ever read. A path that already names something else is not even
  // opened: opening a device can act on it (a tape rewinds, a serial line rises).
  struct stat info {};
  if (::stat(sPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    ec = NotARegularFile(info);
    return File();
  }
  // O_NONBLOCK because the path may have changed since: open() of a FIFO waits for a writer,
  // forever if none comes. The type is then checked on what was opened. The flag stays: it
  // changes nothing for a regular file, whose reads wait for their data all the same.
  File file;
  file.handle_ = SystemHandle(Open(sPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.handle_.IsOpen()) {
    ec = LastError();
    return File();
  }
  if (::fstat(file.handle_.get(), &info) != 0) {
    ec = LastError();
    return File();
  }
  if (!S_ISREG(info.st_mode)) {
    ec = NotARegularFile(info);
    return File();
  }
  if (length != nullptr) {
    *length = static_cast<std::uint64_t>(info.st_size);
  }
  file.identity_ = IdentityFromStat(info);
  ::posix_fadvise(file.handle_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  ec.clear();
  return file;
}

File File::OpenOwnHidden(const std::string& sPath, std::error_code& ec) {
  // Looked at before it is opened, so that a device is never opened; O_NOFOLLOW and O_NONBLOCK
  // because the name may have changed since, to a link or a FIFO.
  if (!IsOwnHiddenFile(sPath)) {
    ec = std::make_error_code(std::errc::permission_denied);
    return File();
  }
  File file;
  file.handle_ =
      SystemHandle(Open(sPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  struct stat info {};
  if (!file.handle_.IsOpen() || ::fstat(file.handle_.get(), &info) != 0) {
    ec = errno == ELOOP ? std::make_error_code(std::errc::permission_denied) : LastError();
    return File();
  }
  if (!IsOwnHidden(info) || info.st_nlink != 1) {
    ec = std::make_error_code(std::errc::permission_denied);
    return File();
  }
  ec.clear();
  return file;
}

File File::CreateNew(const std::string& sPath, std::error_code& ec, std::uint32_t permissions) {
  // Created with its final bits, so that the file is never readable by more users than its
  // source, not even for a moment: a descriptor opened in that moment would keep its access.
  File file;
  file.handle_ = SystemHandle(Open(sPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                   static_cast<mode_t>(permissions & 0777)));
  ec = file.handle_.IsOpen() ? std::error_code() : LastError();
  return file;
}

File File::CreateTransient(const std::string& sFolder, std::string& sTempPath, std::error_code& ec,
                           std::uint32_t permissions) {
  sTempPath.clear();
#ifdef O_TMPFILE
  File file;
  file.handle_ = SystemHandle(Open(FolderOrCurrent(sFolder), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                   static_cast<mode_t>(permissions & 0777)));
  if (file.handle_.IsOpen()) {
    ec.clear();
    return file;
  }
  // Refused by a file system without unnamed files (FAT, some network shares) or an older
  // kernel: EOPNOTSUPP, EISDIR or EINVAL. A full disk or a refusal to write there says so.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ec = LastError();
    return File();
  }
#endif
  return CreateHidden(sFolder, HiddenKind::kTemporary, sTempPath, ec, permissions);
}

namespace {

// Cleared once the system refuses this process the link of a descriptor itself.
std::atomic<bool> linksDescriptors{true};

// Gives the open file fd, which has no name, the name sPath: 0, or -1 with errno. Where the
// system lets this process link the descriptor itself (recent kernels, for the process that
// opened it; older ones only with CAP_DAC_READ_SEARCH, refusing with ENOENT) that takes under
// half the time of the lookup of its entry in /proc (5 against 12 us measured); any process may
// follow that entry, and every later file goes that way once the first is refused. A file
// without a name opened without O_EXCL may be given one.
int LinkDescriptor(int fd, const std::string& sPath) {
  int linked = -1;
#ifdef AT_EMPTY_PATH
  if (linksDescriptors.load(std::memory_order_relaxed)) {
    while ((linked = ::linkat(fd, "", AT_FDCWD, sPath.c_str(), AT_EMPTY_PATH)) != 0 &&
           MakeAgain()) {
    }
    if (linked == 0 || (errno != ENOENT && errno != EPERM && errno != EINVAL)) {
      return linked;
    }
    linksDescriptors.store(false, std::memory_order_relaxed);
  }
#endif
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  while ((linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, sPath.c_str(), AT_SYMLINK_FOLLOW)) !=
             0 &&
         MakeAgain()) {
  }
  return linked;
}

}  // namespace

bool File::Keep(const std::string& sFolder, std::string& sTempPath, std::error_code& ec) {
  ec.clear();
  if (!sTempPath.empty()) {
    return true;  // named from the start
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = sFolder + NewHiddenName(HiddenKind::kTemporary);
    if (LinkDescriptor(handle_.get(), path) == 0) {
      sTempPath = std::move(path);
      return true;
    }
    if (errno != EEXIST) {
      ec = LastError();
      return false;
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

bool File::KeepsAsAnyName() {
  return true;
}

bool File::KeepAs(const std::string& sPath, std::error_code& ec) {
  if (LinkDescriptor(handle_.get(), sPath) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

File File::Duplicate(std::error_code& ec) const {
  File copy;
  copy.handle_ = SystemHandle(::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0));
  ec = copy.handle_.IsOpen() ? std::error_code() : LastError();
  copy.identity_ = identity_;
  return copy;
}

std::uint32_t File::PermissionsForData() const {
  struct stat info {};
  if (::fstat(handle_.get(), &info) != 0) {
    return kNewFilePermissions;
  }
  return static_cast<std::uint32_t>(info.st_mode) & 0666;
}

bool File::IsOpen() const {
  return handle_.IsOpen();
}

std::uint64_t File::Length(std::error_code& ec) const {
  struct stat info {};
  if (::fstat(handle_.get(), &info) != 0) {
    ec = LastError();
    return 0;
  }
  ec.clear();
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileIdentity> File::Identity() const {
  if (!handle_.IsOpen()) {
    return std::nullopt;
  }
  if (!identity_) {
    struct stat info {};
    if (::fstat(handle_.get(), &info) != 0) {
      return std::nullopt;
    }
    identity_ = IdentityFromStat(info);
  }
  return identity_;
}

std::size_t File::ReadAt(void* buffer, std::size_t size, std::uint64_t offset,
                         std::error_code& ec) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(handle_.get(), bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (MakeAgain()) {
        continue;
      }
      ec = LastError();
      return done;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  ec.clear();
  return done;
}

namespace {

// Writes all size bytes through put(bytes, count, done) (a write or a pwrite of count bytes, done
// bytes already written), called again for what is left.
template <typename Put>
bool PutEvery(const void* data, std::size_t size, std::error_code& ec, const Put& put) {
  const auto* bytes = static_cast<const char*>(data);
  std::uint64_t done = 0;
  while (size > 0) {
    const ssize_t count = put(bytes, size, done);
    if (count < 0) {
      if (MakeAgain()) {
        continue;
      }
      ec = LastError();
      return false;
    }
    if (count == 0) {
      ec = std::make_error_code(std::errc::io_error);
      return false;
    }
    bytes += count;
    size -= static_cast<std::size_t>(count);
    done += static_cast<std::uint64_t>(count);
  }
  ec.clear();
  return true;
}

}  // namespace

bool File::WriteAll(const void* data, std::size_t size, std::error_code& ec) {
  return PutEvery(data, size, ec, [this](const char* bytes, std::size_t count, std::uint64_t) {
    return ::write(handle_.get(), bytes, count);
  });
}

bool File::WriteAllAt(const void* data, std::size_t size, std::uint64_t offset,
                      std::error_code& ec) {
  return PutEvery(data, size, ec,
                  [this, offset](const char* bytes, std::size_t count, std::uint64_t done) {
                    return ::pwrite(handle_.get(), bytes, count, static_cast<off_t>(offset + done));
                  });
}

File File::ReadBack() const {
  File file;
#ifdef __linux__
  // The descriptor's own entry opens the same file, even one without a name.
  if (handle_.IsOpen()) {
    file.handle_ =
        SystemHandle(Open("/proc/self/fd/" + std::to_string(handle_.get()), O_RDONLY | O_CLOEXEC));
  }
#endif
  return file;
}

std::size_t File::KernelCopyFrom(File& source, std::uint64_t offset, std::size_t size,
                                 std::error_code& ec) {
#ifdef __linux__
  auto inOffset = static_cast<off_t>(offset);
  for (;;) {
    const ssize_t copied =
        ::copy_file_range(source.handle_.get(), &inOffset, handle_.get(), nullptr, size, 0);
    if (copied < 0 && MakeAgain()) {
      continue;
    }
    if (copied < 0) {
      ec = LastError();
      return 0;
    }
    ec.clear();
    return static_cast<std::size_t>(copied);
  }
#else
  (void)source, (void)offset, (void)size;
  ec = std::make_error_code(std::errc::function_not_supported);
  return 0;
#endif
}

void File::StartWriteBack(std::uint64_t offset, std::uint64_t size) {
#ifdef __linux__
  ::sync_file_range(handle_.get(), static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)offset, (void)size;
#endif
}

bool File::WaitForWriteBack(std::uint64_t offset, std::uint64_t size, std::error_code& ec) {
  ec.clear();
#ifdef __linux__
  constexpr unsigned kWriteAndWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  int waited = 0;
  while ((waited = ::sync_file_range(handle_.get(), static_cast<off_t>(offset),
                                     static_cast<off_t>(size), kWriteAndWait)) != 0 &&
         MakeAgain()) {
  }
  if (waited != 0 && errno != EINVAL && errno != ESPIPE && errno != ENOSYS) {
    ec = LastError();
    return false;
  }
#else
  (void)offset, (void)size;
#endif
  return true;
}

bool File::Reserve(std::uint64_t length, std::error_code& ec) {
  ec.clear();
#ifdef __linux__
  // fallocate() itself, never posix_fallocate(): where the file system cannot reserve, the C
  // library writes zeros over the whole length instead, which costs as much as the copy. The
  // length stays as it is (FALLOC_FL_KEEP_SIZE), the only way FAT reserves without zeros.
  int reserved = 0;
  while (length > 0 &&
         (reserved = ::fallocate(handle_.get(), FALLOC_FL_KEEP_SIZE, 0,
                                 static_cast<off_t>(length))) != 0 &&
         MakeAgain()) {
  }
  if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    ec = LastError();
    return false;
  }
#else
  (void)length;
#endif
  return true;
}

bool File::Flush(std::error_code& ec) {
  int flushed = 0;
  while ((flushed = ::fsync(handle_.get())) != 0 && MakeAgain()) {
  }
  if (flushed != 0) {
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
  struct stat info {};
  if (::stat(sPath.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return IdentityFromStat(info);
}

bool IsFileOfOneName(const std::string& sPath) {
  struct stat info {};
  return ::lstat(sPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool IsOwnHiddenFile(const std::string& sPath) {
  struct stat info {};
  return ::lstat(sPath.c_str(), &info) == 0 && IsOwnHidden(info);
}

bool Exists(const std::string& sPath) {
  struct stat info {};
  return ::lstat(sPath.c_str(), &info) == 0;
}

bool IsFolder(const std::string& sPath) {
  struct stat info {};
  return ::stat(sPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<Entry> LookAt(const std::string& sPath) {
  struct stat info {};
  if (::stat(sPath.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return Entry{.identity = IdentityFromStat(info), .folder = S_ISDIR(info.st_mode)};
}

bool Replace(const std::string& sFrom, const std::string& sTo, std::error_code& ec) {
  if (::rename(sFrom.c_str(), sTo.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

bool Remove(const std::string& sPath, std::error_code& ec) {
  if (::unlink(sPath.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

void StopRetryingInterruptedCalls() {
  retryInterruptedCalls.store(false, std::memory_order_relaxed);
}

bool FlushFolder(const std::string& sFolder, std::error_code& ec) {
  const std::string folder = sFolder.empty() ? "." : sFolder;
  const int fd = Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  const bool flushed = ::fsync(fd) == 0;
  ec = flushed ? std::error_code() : LastError();
  ::close(fd);
  return flushed;
}

bool FlushRenames(const std::string& sFolder, const std::vector<std::string>& sRenamed,
                  std::error_code& ec) {
  (void)sRenamed;  // a rename is a change of the folder's entries only
  return FlushFolder(sFolder, ec);
}

// --- Replacing a set, and holding its folder ----------------------------------------------------

#ifdef __linux__
namespace {

// File systems on which every file takes room for each of its bytes, rounded up to whole units,
// and whose free room is all there is: no blocks shared between files (a copy on btrfs or XFS
// may share its source's), no compression, no room left out of the count (ramfs counts none).
bool CountsEveryByte(decltype(statfs::f_type) type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case TMPFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace
#endif

std::optional<Room> RoomIn(const std::string& sFolder) {
#ifdef __linux__
  struct statfs info {};
  if (::statfs(FolderOrCurrent(sFolder).c_str(), &info) != 0 || !CountsEveryByte(info.f_type)) {
    return std::nullopt;
  }
  Room room;
  room.unit = static_cast<std::uint64_t>(info.f_frsize > 0 ? info.f_frsize : info.f_bsize);
  // The blocks an ordinary user may fill, for root too: ext4 keeps its reserve for the users
  // and groups its resuid and resgid options name, which are not always root.
  room.free = static_cast<std::uint64_t>(info.f_bavail) * room.unit;
  if (info.f_type == MSDOS_SUPER_MAGIC) {
    room.largestFile = 0xFFFFFFFFu;  // FAT holds a file's length in 32 bits
  }
  // Measured with 1 GiB in 749 pieces, alternating with and without: on ext4 the copy took 0.97
  // (split) and 0.88 (join) of the time without; on tmpfs 1.03 and 1.03 to 1.08, where the room
  // is counted but not reserved. FAT and exFAT were not measured.
  room.reserves = info.f_type == EXT4_SUPER_MAGIC;
  return room;
#else
  (void)sFolder;
  return std::nullopt;
#endif
}

bool KeepsFilesInMemory(const std::string& sFolder) {
#ifdef __linux__
  struct statfs info {};
  return ::statfs(FolderOrCurrent(sFolder).c_str(), &info) == 0 &&
         (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
#else
  (void)sFolder;
  return false;
#endif
}

std::optional<std::uint64_t> LengthOfFile(const std::string& sPath, std::error_code& ec) {
  struct stat info {};
  if (::stat(sPath.c_str(), &info) != 0) {
    ec = LastError();
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    ec = NotARegularFile(info);
    return std::nullopt;
  }
  ec.clear();
  return static_cast<std::uint64_t>(info.st_size);
}

bool LinkTo(const std::string& sExisting, const std::string& sLink, std::error_code& ec) {
  // link() does not follow a symbolic link: the backup of a link is the link itself.
  if (::link(sExisting.c_str(), sLink.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

bool Move(const std::string& sFrom, const std::string& sTo, std::error_code& ec) {
  return Replace(sFrom, sTo, ec);
}

std::vector<std::string> HiddenNamesIn(const std::string& sFolder, std::error_code& ec) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(FolderOrCurrent(sFolder).c_str());
  if (folder == nullptr) {
    ec = LastError();
    return names;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name(entry->d_name);
    if (name.starts_with(kTemporaryPrefix)) {
      names.emplace_back(name);
    }
  }
  ec = errno != 0 ? LastError() : std::error_code();
  ::closedir(folder);
  return names;
}

bool NameFits(const std::string& sFolder, std::string_view sName) {
  errno = 0;
  const long longest = ::pathconf(FolderOrCurrent(sFolder).c_str(), _PC_NAME_MAX);
  // -1 without errno: the file system sets no limit; with errno: none known, the name is tried.
  return longest < 0 || sName.size() <= static_cast<std::size_t>(longest);
}

namespace {

// flock() locks the folder itself, whatever path names it, for every process; the kernel
// releases it when the holder ends, however it ends.
FolderLock::State LockFolder(const std::string& sFolder, int operation, SystemHandle& held) {
  const int fd = Open(FolderOrCurrent(sFolder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return FolderLock::State::kUnavailable;  // the command's own checks say why
  }
  int taken = 0;
  while ((taken = ::flock(fd, operation | LOCK_NB)) != 0 && MakeAgain()) {
  }
  if (taken == 0) {
    held = SystemHandle(fd);  // closing the folder's last descriptor releases its lock
    return FolderLock::State::kHeld;
  }
  // EWOULDBLOCK: held elsewhere. Anything else (ENOLCK, or EBADF where NFS emulates flock with
  // byte-range locks) says the file system cannot lock a folder.
  const FolderLock::State state =
      errno == EWOULDBLOCK ? FolderLock::State::kBusy : FolderLock::State::kUnavailable;
  ::close(fd);
  return state;
}

}  // namespace

FolderLock FolderLock::TakeToRead(const std::string& sFolder) {
  FolderLock lock;
  lock.state_ = LockFolder(sFolder, LOCK_SH, lock.handle_);
  return lock;
}

FolderLock FolderLock::Take(const std::string& sFolder) {
  FolderLock lock;
  lock.state_ = LockFolder(sFolder, LOCK_EX, lock.handle_);
  return lock;
}

}  // namespace Fonctions::io

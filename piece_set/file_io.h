// The engine's file layer: the few calls a split and a join make, with the system's calls behind
// them. Every failure comes back as a std::error_code; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "stop_hook.h"
#include "system_handle.h"

namespace Fonctions::io {

// The names of the hidden files a command keeps in a folder while it works begin so.
inline constexpr std::string_view kTemporaryPrefix = ".morcelo-";

// What a hidden file of a command holds, told by the end of its name: the prefix, 16 hex
// digits, then ".tmp" (a file being written), ".bak" (an earlier file kept until the new names
// are durable) or ".journal" (the list of a replacement in progress).
enum class HiddenKind { kTemporary, kBackup, kJournal };
// A fresh name of that kind, without folder.
std::string NewHiddenName(HiddenKind kind);
// The kind of a name made by NewHiddenName; nothing for any other name.
std::optional<HiddenKind> HiddenKindOf(std::string_view sName);

// The permission bits a new file is created with (before the umask, which the system applies):
// read and write for everyone, as for any program's new files. Windows has no such bits.
inline constexpr std::uint32_t kNewFilePermissions = 0666;

// A file's number within its volume, as the file system gives it: the inode, or Windows' file id
// (128 bits on ReFS: the high half is 0 elsewhere).
struct FileNumber {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const FileNumber&) const = default;
};

// Which file a path names, links followed: its volume and its number there.
struct FileIdentity {
  std::uint64_t device = 0;
  FileNumber number;
  bool operator==(const FileIdentity&) const = default;
};

// A move-only open file. It closes quietly when it goes; Close() reports.
class File {
 public:
  // A regular file, opened for reading only; with `length`, also its length as it was opened.
  static File OpenForReading(const std::string& sPath, std::error_code& ec,
                             std::uint64_t* length = nullptr);
  // A hidden file of this user's (see IsOwnHiddenFile) with no other name, opened for reading
  // only, a link not followed and a FIFO never waited on; fails with permission_denied for
  // anything else. Only such a file is read as a journal.
  static File OpenOwnHidden(const std::string& sPath, std::error_code& ec);
  // A new empty file under exactly this name, with these permission bits less the umask (POSIX;
  // ignored on Windows); fails with file_exists when the name is taken.
  static File CreateNew(const std::string& sPath, std::error_code& ec,
                        std::uint32_t permissions = kNewFilePermissions);
  // A new empty file for a command's output in sFolder that the system takes away by itself
  // should the process end before Keep(): on Linux a file with no name yet (O_TMPFILE), so that
  // a kill leaves nothing behind; on Windows a hidden temporary with a delete disposition, which
  // the system acts on with the last handle on it, its name given out only by Keep(); where the
  // system or the file system has no such files, a file under a hidden temporary name, which the
  // next command's recovery removes. sTempPath is that name, empty while the file has none.
  static File CreateTransient(const std::string& sFolder, std::string& sTempPath,
                              std::error_code& ec, std::uint32_t permissions = kNewFilePermissions);
  // A new empty file under a fresh hidden name of the given kind in sFolder ("" is the current
  // folder).
  static File CreateHidden(const std::string& sFolder, HiddenKind kind, std::string& sPath,
                           std::error_code& ec, std::uint32_t permissions = kNewFilePermissions);

  // Makes a file of CreateTransient() outlive the process, under a hidden temporary name in
  // sFolder: sTempPath, given here where the file had none.
  bool Keep(const std::string& sFolder, std::string& sTempPath, std::error_code& ec);
  // Whether KeepAs() can name a file of CreateTransient() that has no name yet: on Linux; on
  // Windows, whose files always have one, not.
  static bool KeepsAsAnyName();
  // Gives a file of CreateTransient() without a name exactly the name sPath, never replacing
  // another file: fails with file_exists when sPath is taken.
  bool KeepAs(const std::string& sPath, std::error_code& ec);
  // A second handle of the same open file, which keeps a file without a name alive once this
  // one is closed.
  File Duplicate(std::error_code& ec) const;

  bool IsOpen() const;
  std::uint64_t Length(std::error_code& ec) const;
  // Nothing when the file system gives the file no identity (see IdentityOf). An open
  // descriptor names one file for its whole life, so on POSIX the system is asked once per file
  // and its handles (Duplicate, ReadBack): the copy loops look at it for every range.
  std::optional<FileIdentity> Identity() const;
  // The permission bits for a file that holds this one's data: its read and write bits, never
  // execute (a piece or a copy is data, not a program); kNewFilePermissions where the system
  // has no such bits or cannot tell.
  std::uint32_t PermissionsForData() const;

  // Up to size bytes from offset; fewer only at the end of the file.
  std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset, std::error_code& ec);
  // All size bytes at the current position.
  bool WriteAll(const void* data, std::size_t size, std::error_code& ec);
  // All size bytes at offset; where the current position is afterwards is not to be relied on.
  bool WriteAllAt(const void* data, std::size_t size, std::uint64_t offset, std::error_code& ec);
  // Up to size bytes from offset of source to the current position, copied inside the kernel.
  // Returns how many; 0 with ec set when the system cannot copy between these two files.
  std::size_t KernelCopyFrom(File& source, std::uint64_t offset, std::size_t size,
                             std::error_code& ec);
  // Asks the system to start writing the given range to the device without waiting for it.
  void StartWriteBack(std::uint64_t offset, std::uint64_t size);
  // Writes the given range's data to the device and waits for them, without the file's own
  // record (Flush() does all); where the system cannot do that for a range, does nothing.
  bool WaitForWriteBack(std::uint64_t offset, std::uint64_t size, std::error_code& ec);
  // The same file opened again for reading only, so that what was written to it can be read
  // back (hashed) while it stays open for writing; not open where the system cannot (Windows,
  // whose copies go through a buffer anyway).
  File ReadBack() const;
  // Gives the file room for its first `length` bytes up front, without changing its length, so
  // that writing them cannot run out of room. False with ec when the file system has not that
  // much room for it (full, a quota, its largest file); true once reserved, and where the file
  // system reserves nothing (the writes tell then).
  bool Reserve(std::uint64_t length, std::error_code& ec);
  // Waits until the data are on the device.
  bool Flush(std::error_code& ec);
  bool Close(std::error_code& ec);

 private:
  SystemHandle handle_;
  mutable std::optional<FileIdentity> identity_;  // once asked for, while handle_ is open
};

// Whether the entry sPath, a link not followed, is a hidden file a command may remove: a regular
// file owned by the user running this process (on Windows, by the owner this process gives its
// new files). Anything else under a hidden name (another user's file in a shared folder, a
// FIFO, a symbolic link) is left alone, by root too. A file with other names may be one: the
// name removed takes no data with it.
bool IsOwnHiddenFile(const std::string& sPath);
// Whether the entry sPath, a link not followed, is a regular file with one link, whoever owns it.
bool IsFileOfOneName(const std::string& sPath);

// Nothing when the path names no file, cannot be examined, or lies on a file system that gives
// its files no identity (some network shares): callers then compare paths.
std::optional<FileIdentity> IdentityOf(const std::string& sPath);
bool Exists(const std::string& sPath);
// Whether the path names a folder, links followed.
bool IsFolder(const std::string& sPath);
// What a path names, links followed, in one look: which file (as IdentityOf) and whether it is a
// folder; nothing when it names nothing or cannot be examined.
struct Entry {
  std::optional<FileIdentity> identity;
  bool folder = false;
};
std::optional<Entry> LookAt(const std::string& sPath);
// Renames sFrom over sTo, replacing a file of that name (also a read-only one).
bool Replace(const std::string& sFrom, const std::string& sTo, std::error_code& ec);
bool Remove(const std::string& sPath, std::error_code& ec);
// What a folder's file system has left for new files, known before they are written.
struct Room {
  std::uint64_t free = 0;                    // bytes this process may still fill
  std::uint64_t unit = 1;                    // every file takes a whole number of these
  std::optional<std::uint64_t> largestFile;  // where the file system sets a length limit (FAT)
  bool reserves = false;  // whether a new file is best given its room up front (File::Reserve)
};
// Nothing where the file system cannot tell it soundly: where a file may take less room than its
// length (btrfs, XFS and others share a copy's blocks with its source, or compress them), on
// network shares, and where the system does not answer.
std::optional<Room> RoomIn(const std::string& sFolder);

// Whether the folder's file system keeps its files in memory only (tmpfs, ramfs): what is written
// there is as far as it will go at once, and there is no write-back to start or wait for.
bool KeepsFilesInMemory(const std::string& sFolder);

// Makes the names of the folder's entries durable (a no-op where the file system cannot).
bool FlushFolder(const std::string& sFolder, std::error_code& ec);
// The same after renames in sFolder, given the files renamed (full paths): on Windows each of
// them still there is also opened again and flushed, which commits its new name.
bool FlushRenames(const std::string& sFolder, const std::vector<std::string>& sRenamed,
                  std::error_code& ec);

// The length of the regular file a path names, links followed. Nothing when there is none, with
// ec: no_such_file_or_directory, is_a_directory, or invalid_argument for anything else (a FIFO,
// a device).
std::optional<std::uint64_t> LengthOfFile(const std::string& sPath, std::error_code& ec);
// A second name sLink for the file sExisting (a hard link); fails with file_exists when the
// name is taken, and where the file system has no links (on Windows, also for a read-only file,
// which a rename keeps instead: see file_io_windows.cpp).
bool LinkTo(const std::string& sExisting, const std::string& sLink, std::error_code& ec);
// Renames sFrom to sTo, replacing a file of that name, and leaves the file as it is (Replace()
// also shows a temporary that was hidden while it was written).
bool Move(const std::string& sFrom, const std::string& sTo, std::error_code& ec);
// The names in sFolder ("" is the current folder) that begin with kTemporaryPrefix.
std::vector<std::string> HiddenNamesIn(const std::string& sFolder, std::error_code& ec);
// Whether the folder can hold a file of that name (without folder): its length in the system's
// units (bytes here, UTF-16 units on Windows) within the file system's limit.
bool NameFits(const std::string& sFolder, std::string_view sName);

// One command per folder: an advisory lock that every command of Morcelo takes on the folder it
// writes in, from any process, released when the object goes.
class FolderLock {
 public:
  enum class State {
    kHeld,         // this command holds the folder
    kBusy,         // another command holds it
    kUnavailable,  // the folder or its file system offers no lock; the command runs without
  };
  // Never waits: a folder held by another command is kBusy at once.
  static FolderLock Take(const std::string& sFolder);
  // For a command that only reads, and writes nothing to take it: shared with other readers,
  // kBusy while a command that writes holds the folder, and the folder kept from such commands
  // while held. Where that cannot be had without writing (Windows' lock is a file), kBusy or
  // kUnavailable, holding nothing.
  static FolderLock TakeToRead(const std::string& sFolder);
  State state() const { return state_; }

 private:
  State state_ = State::kUnavailable;
  // Closing it releases the lock (on Windows, the system then deletes the lock file).
  SystemHandle handle_;
};

}  // namespace Fonctions::io

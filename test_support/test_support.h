// What the engine, command-line and window tests share: a scratch folder, whole files read and
// written, and bytes that differ from one position to the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace morcelo_test {

namespace fs = std::filesystem;

// The UTF-8 text the engine takes for a path, and back.
std::string EnginePath(const fs::path& path);
fs::path FromUtf8(const std::string& text);

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  explicit ScratchFolder(fs::path existing);  // a folder made elsewhere, e.g. on a small tmpfs
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / FromUtf8(name); }
  // Names of the entries, sorted.
  std::vector<std::string> Names() const;
  // Names of the hidden files a command left behind: temporaries, backups, journals.
  std::vector<std::string> Leftovers() const;

 private:
  fs::path path_;
  bool owned_ = true;
};

// Names of the hidden files a command left behind in a folder: temporaries, backups, journals;
// on Linux also the files without a name there that this process holds open (see
// UnnamedFilesIn), which a command that ended must have let go.
std::vector<std::string> LeftoversIn(const fs::path& folder);

// A file a process holds open in a folder where it has no name (Linux's O_TMPFILE): "#<inode>"
// as /proc shows it, and the /proc/<pid>/fd/<n> path that reaches it.
struct UnnamedFile {
  std::string name;
  fs::path handle;
};
// Those of process pid (0: this one); none off Linux.
std::vector<UnnamedFile> UnnamedFilesIn(const fs::path& folder, int pid = 0);

// Every entry of a folder, hidden ones too, by name: a file's bytes, or "<folder>".
using Contents = std::map<std::string, std::string>;
Contents ContentsOf(const fs::path& folder);

// Bytes that differ from one position to the next, so that a misplaced byte shows.
std::string PatternBytes(std::uint64_t length, std::uint32_t seed = 1);
// Throws when the file cannot be written: a fixture that is not there would mislead the test.
void WriteFile(const fs::path& path, const std::string& bytes);
// Writes bytes at an offset of a file, created if need be, which grows sparse before them (on
// Windows too, marked so): offsets beyond 4 GiB for the cost of a few bytes. Throws on failure.
void WriteSparseAt(const fs::path& path, std::uint64_t offset, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFile(const fs::path& path);
// One bit of the byte at `at` changed where it stands, the file's length kept: a piece damaged
// as a flipped bit on a stick would. Throws when the file has no such byte.
void FlipBit(const fs::path& path, std::uint64_t at);

// Flips one bit of a file where it stands, back and forth, as another program rewriting it in
// place would, until it is destroyed. Where the system keeps others from writing a file a
// command has open (Windows), the flips wait for the gaps.
class ByteFlipper {
 public:
  ByteFlipper(fs::path path, std::uint64_t at);
  ~ByteFlipper();
  ByteFlipper(const ByteFlipper&) = delete;
  ByteFlipper& operator=(const ByteFlipper&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#ifndef _WIN32
// A shell command run in a folder: what it wrote on both its streams, and its status as pclose
// gives it (-1 when it could not be started).
struct ShellRun {
  std::string output;
  int status = -1;
};
ShellRun ShellIn(const fs::path& folder, const std::string& command);

// While it lives, the process acts as another user, with a group of the same number (its
// effective ids, which only root may change; it is root again afterwards). Acting() is false
// where they could not be taken.
class ActingAs {
 public:
  explicit ActingAs(unsigned user);
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  bool Acting() const { return acting_; }

 private:
  bool acting_ = false;
};

// While it lives, the file can be neither changed, renamed, linked nor replaced by another file
// under its name, even by root (the file system's immutable flag, as chattr +i sets it; tmpfs
// and ext4 have it). IsSet() is false where the file system refuses the flag.
class ImmutableFile {
 public:
  explicit ImmutableFile(fs::path path);
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool IsSet() const { return set_; }

 private:
  fs::path path_;
  bool set_ = false;
};
#endif

}  // namespace morcelo_test

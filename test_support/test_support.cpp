/*
 * Makes, damages and inspects the files tests work on, and holds some conditions for as long as an
 * object lives. ReadFile and WriteFile move whole files and carry ContentsOf and FlipBit, while
 * folder listings go through NamesIn. Fixture writers throw on failure. The guard objects record
 * whether their change took effect, and their destructors undo it only then.
 */
#include "test_support.h"

#ifdef _WIN32
#include "windows_api.h"

#include <winioctl.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "file_io.h"

namespace morcelo_test {

// u8string gives UTF-8 on each platform but in char8_t, so the bytes are copied over unchanged.
std::string EnginePath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) {
  // Through char8_t, since a path built from plain char would be read in the system's code page on
  // Windows.
  return fs::path(std::u8string(text.begin(), text.end()));
}

ScratchFolder::ScratchFolder() {
  std::random_device seed;
  const std::string name = "morcelo-test-" + std::to_string(seed()) + std::to_string(seed());
  path_ = fs::temp_directory_path() / name;
  // A folder that already exists is accepted here, so being fresh rests on the two random numbers
  // in the name.
  fs::create_directories(path_);
}

ScratchFolder::ScratchFolder(fs::path existing) : path_(std::move(existing)), owned_(false) {}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code does not throw, as a destructor must not; a folder that cannot
  // be removed stays behind silently.
  std::error_code ignored;
  if (owned_) {
    fs::remove_all(path_, ignored);
  }
}

namespace {

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(EnginePath(entry.path().filename()));
  }
  // Directory order is unspecified; sorting lets tests compare lists directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> ScratchFolder::Names() const {
  return NamesIn(path_);
}

std::vector<std::string> ScratchFolder::Leftovers() const {
  return LeftoversIn(path_);
}

std::vector<std::string> LeftoversIn(const fs::path& folder) {
  std::vector<std::string> names = NamesIn(folder);
  // Only names with the engine's temporary prefix stay. Unnamed files are appended after them, so
  // the whole list is not sorted.
  std::erase_if(names, [](const std::string& name) {
    return !name.starts_with(Fonctions::io::kTemporaryPrefix);
  });
  for (const UnnamedFile& file : UnnamedFilesIn(folder)) {
    names.push_back(file.name);
  }
  return names;
}

std::vector<UnnamedFile> UnnamedFilesIn(const fs::path& folder, int pid) {
  std::vector<UnnamedFile> files;
#ifdef __linux__
  // Any error opening or walking the descriptor folder, such as a process that has gone, ends the
  // loop with what was found so far.
  std::error_code ec;
  const fs::path descriptors =
      fs::path("/proc") / (pid == 0 ? std::string("self") : std::to_string(pid)) / "fd";
  // The kernel shows such a file as "<folder>/#<inode> (deleted)".
  const std::string prefix = fs::weakly_canonical(folder, ec).string() + "/#";
  const std::string suffix = " (deleted)";
  for (fs::directory_iterator it(descriptors, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec: a descriptor closed since it was listed is skipped without ending the
    // walk.
    std::error_code linkError;
    const std::string target = fs::read_symlink(it->path(), linkError).string();
    if (!linkError && target.starts_with(prefix) && target.ends_with(suffix) &&
        target.size() > prefix.size() + suffix.size()) {
      // The cut starts at the prefix's last character to keep the '#'. For "/tmp/d/#42 (deleted)"
      // the prefix has 8 characters and the suffix 10, so 3 are taken from position 7: "#42".
      files.push_back(
          {target.substr(prefix.size() - 1, target.size() - suffix.size() - prefix.size() + 1),
           it->path()});
    }
  }
#else
  (void)folder, (void)pid;
#endif
  return files;
}

Contents ContentsOf(const fs::path& folder) {
  Contents contents;
  for (const std::string& name : NamesIn(folder)) {
    const fs::path path = folder / FromUtf8(name);
    // Anything but a regular file counts as "<folder>", and subfolders are not entered.
    contents[name] = fs::is_regular_file(path) ? ReadFile(path) : "<folder>";
  }
  return contents;
}

std::string PatternBytes(std::uint64_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every
  // platform. Seed 1 first yields 48271, shifted to 377, whose low byte is 121. Seed 0 gives the
  // same bytes as seed 1.
  std::minstd_rand generator(seed);
  for (char& byte : bytes) {
    byte = static_cast<char>(generator() >> 7);
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because buffered bytes may fail to reach the file only now.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write the fixture " + EnginePath(path));
  }
}

void WriteSparseAt(const fs::path& path, std::uint64_t offset, const std::string& bytes) {
#ifdef _WIN32
  // OPEN_ALWAYS keeps what an existing file holds, so several calls can place pieces in one file.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  bool placed = file != INVALID_HANDLE_VALUE;
  if (placed) {
    // The sparse request's result is not checked: where it is refused, the bytes still land in the
    // right place and only the gap costs room.
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    placed = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
             ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size();
    ::CloseHandle(file);
  }
#else
  // No O_TRUNC, so pieces placed earlier stay.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool placed = fd >= 0;
  if (placed) {
    placed = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
             static_cast<ssize_t>(bytes.size());
    // close comes first in the condition so that it runs even after a failed or short write.
    placed = ::close(fd) == 0 && placed;
  }
#endif
  if (!placed) {
    throw std::runtime_error("cannot write the fixture " + EnginePath(path));
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void FlipBit(const fs::path& path, std::uint64_t at) {
  std::string bytes = ReadFile(path);
  // An unreadable file reads as empty, so it throws here too.
  if (at >= bytes.size()) {
    throw std::runtime_error("no byte " + std::to_string(at) + " to change in " + EnginePath(path));
  }
  // Flipping the lowest bit twice restores the byte.
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  WriteFile(path, bytes);
}

// stop_ is declared before thread_, so it is ready when the thread starts. The file must already
// hold byte `at`: at() would otherwise throw inside the thread and end the process.
ByteFlipper::ByteFlipper(fs::path path, std::uint64_t at)
    : thread_([this, path = std::move(path), at] {
        char byte = ReadFile(path).at(at);
        while (!stop_.load()) {
          byte = static_cast<char>(byte ^ 1);
          // Opening for both reading and writing neither creates nor truncates the file. It closes
          // on each turn, which pushes the byte out and leaves gaps for others.
          std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
          file.seekp(static_cast<std::streamoff>(at));
          file.write(&byte, 1);
        }
      }) {}

ByteFlipper::~ByteFlipper() {
  // Set before joining, or the join would never return.
  stop_ = true;
  thread_.join();
}

#ifndef _WIN32
ShellRun ShellIn(const fs::path& folder, const std::string& command) {
  ShellRun run;
  // The command does not run if cd fails. The quotes allow spaces in the folder's path, which must
  // itself hold no single quote.
  const std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  std::size_t got = 0;
  // Read to the end before pclose, so that a command with much output is not stuck on a full pipe.
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, got);
  }
  // This is a wait status, not the exit code: exit 3 gives 768 on Linux.
  run.status = ::pclose(pipe);
  return run;
}

namespace {

bool SetImmutableFlag(const fs::path& path, bool on) {
  // Read-only, as an immutable file cannot be opened for writing when the flag is to be cleared;
  // O_NONBLOCK keeps a FIFO from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int flags = 0;
  // The current flags are read first so that the others are kept.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ActingAs::ActingAs(unsigned user) {
  // The group goes first: once the user is no longer root, the process may not take another group.
  acting_ = ::setegid(static_cast<gid_t>(user)) == 0 && ::seteuid(static_cast<uid_t>(user)) == 0;
}

// The reverse order of the constructor: the user comes back first, and with it the right to change
// the group.
ActingAs::~ActingAs() {
  // Root again, or every later test would run as that user.
  if (acting_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) {
    std::abort();
  }
}

ImmutableFile::ImmutableFile(fs::path path) : path_(std::move(path)) {
  set_ = SetImmutableFlag(path_, true);
}

ImmutableFile::~ImmutableFile() {
  if (set_) {
    // An immutable file cannot be deleted, so this object must go before the ScratchFolder that
    // holds the file.
    SetImmutableFlag(path_, false);
  }
}
#endif

}  // namespace morcelo_test

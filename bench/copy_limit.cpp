// The physical limit of a split or a join on this machine: each piece opened, its range copied
// inside the kernel with copy_file_range, and closed. No check, no header, no flush: whatever
// morcelo-cli does beyond this costs time that this program does not spend. For a check, the
// limit of reading every byte once.
//   copy-limit split SOURCE PIECE_BYTES PREFIX     writes PREFIX001, PREFIX002, ...
//   copy-limit join OUTPUT PIECE...                writes the pieces one after the other
//   copy-limit read PIECE...                       reads the pieces, 128 KiB at a time
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "copy-limit: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

int Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail("cannot open", path);
  }
  return fd;
}

// Copies length bytes of in from offset to the current position of out.
void CopyRange(int in, off_t offset, off_t length, int out, const std::string& path) {
  while (length > 0) {
    const ssize_t copied =
        ::copy_file_range(in, &offset, out, nullptr, static_cast<std::size_t>(length), 0);
    if (copied <= 0) {
      Fail("cannot copy to", path);
    }
    length -= copied;
  }
}

off_t LengthOf(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Fail("cannot examine", path);
  }
  return info.st_size;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "split" && argc == 5) {
    const int source = Open(argv[2], O_RDONLY);
    const off_t total = LengthOf(source, argv[2]);
    const off_t size = std::strtoll(argv[3], nullptr, 10);
    char suffix[16];
    int n = 1;
    for (off_t at = 0; at < total; at += size, ++n) {
      std::snprintf(suffix, sizeof suffix, "%03d", n);
      const std::string path = std::string(argv[4]) + suffix;
      const int piece = Open(path, O_WRONLY | O_CREAT | O_TRUNC);
      CopyRange(source, at, total - at < size ? total - at : size, piece, path);
      if (::close(piece) != 0) {
        Fail("cannot close", path);
      }
    }
    return 0;
  }
  if (mode == "join" && argc >= 4) {
    const int output = Open(argv[2], O_WRONLY | O_CREAT | O_TRUNC);
    for (int i = 3; i < argc; ++i) {
      const int piece = Open(argv[i], O_RDONLY);
      CopyRange(piece, 0, LengthOf(piece, argv[i]), output, argv[2]);
      ::close(piece);
    }
    return ::close(output) == 0 ? 0 : 1;
  }
  if (mode == "read" && argc >= 3) {
    static char buffer[128 << 10];
    for (int i = 2; i < argc; ++i) {
      const int piece = Open(argv[i], O_RDONLY);
      ssize_t got = 0;
      while ((got = ::read(piece, buffer, sizeof buffer)) > 0) {
      }
      if (got < 0) {
        Fail("cannot read", argv[i]);
      }
      ::close(piece);
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: copy-limit split SOURCE PIECE_BYTES PREFIX\n"
               "       copy-limit join OUTPUT PIECE...\n"
               "       copy-limit read PIECE...\n");
  return 2;
}

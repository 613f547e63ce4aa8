// The files a command holds open stay within what the process may open (ulimit -n): a split of
// 999 pieces works under a limit of 64; and when the system still refuses to open a file because
// too many are open, the message says so and names that file, instead of a failure to write it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fonctions.h"
#include "messages.h"
#include "process_limits.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
constexpr std::uint64_t kKB = 1024;

// While it lives, the process may hold at most `files` files open.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t files) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = files;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      throw std::runtime_error("cannot lower the open-file limit");
    }
  }
  ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }

 private:
  rlimit previous_{};
};

// While it lives, every file descriptor the limit allows is taken but `spare` of them.
class DescriptorsTaken {
 public:
  explicit DescriptorsTaken(int spare) {
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) {
      taken_.push_back(fd);
    }
    if (errno != EMFILE || taken_.size() < static_cast<std::size_t>(spare)) {
      throw std::runtime_error("cannot take the descriptors");
    }
    for (int i = 0; i < spare; ++i) {
      ::close(taken_.back());
      taken_.pop_back();
    }
  }
  ~DescriptorsTaken() {
    for (const int fd : taken_) {
      ::close(fd);
    }
  }

 private:
  std::vector<int> taken_;
};

// ulimit -n 64; morcelo-cli decouper -t 1 x.bin (999 pieces); morcelo-cli joindre x.001
TEST(OpenFiles, ASetOf999PiecesIsSplitAndJoinedUnderALimitOf64) {
  ScratchFolder folder;
  const std::string source = PatternBytes(999 * kKB - 100, 4);
  WriteFile(folder / "x.bin", source);
  RecordingHost host;
  {
    const OpenFileLimit limit(64);
    Fonctions::SplitFile(EnginePath(folder / "x.bin"), 1, host);
    fs::remove(folder / "x.bin");
    Fonctions::JoinPieces(EnginePath(folder / "x.001"), host);
  }
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)},
                                {std::string(msg::kDoneTitle), std::string(msg::kJoinDone)}}));
  EXPECT_TRUE(fs::exists(folder / "x.999"));
  EXPECT_TRUE(ReadFile(folder / "x_Copie.bin") == source);
  EXPECT_TRUE(folder.Leftovers().empty());
}

#ifdef __linux__
// How many files the process's table holds now (it only grows), and how many are open.
std::uint64_t TableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("FDSize:")) {
      return std::stoull(line.substr(7));
    }
  }
  throw std::runtime_error("no FDSize in /proc/self/status");
}
std::size_t OpenCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The table is grown beforehand to what is asked, within the limit, and nothing stays open.
TEST(OpenFiles, TheTableOfOpenFilesGrowsInOneStepWithinTheLimit) {
  const std::uint64_t before = TableSize();
  const std::size_t open = OpenCount();
  const std::uint64_t wanted = std::max<std::uint64_t>(before * 4, 4096);
  {
    const OpenFileLimit limit(static_cast<rlim_t>(wanted / 2));
    Fonctions::io::MakeRoomForOpenFiles(wanted);
    EXPECT_EQ(TableSize(), wanted / 2) << "held to the limit";
  }
  EXPECT_EQ(OpenCount(), open);
  {
    const OpenFileLimit limit(static_cast<rlim_t>(wanted * 2));
    Fonctions::io::MakeRoomForOpenFiles(wanted);
    EXPECT_EQ(TableSize(), wanted);
    Fonctions::io::MakeRoomForOpenFiles(wanted / 4);
    EXPECT_EQ(TableSize(), wanted) << "never shrunk";
  }
  EXPECT_EQ(OpenCount(), open);
}
#endif

struct Exhausted {
  const char* name;
  bool split;
  int spare;         // descriptors left free when the command starts
  const char* file;  // the one the system refuses to open
};

// Each command holds its folder's lock first. Then a split holds the source, looks at the name
// of the list (x.000), and creates piece 1, with a second handle that keeps it while it has no
// name where the descriptors allow one; a join reads piece 1's header, closes it, creates the
// copy and opens piece 1 again to copy it.
const Exhausted kExhausted[] = {
    {"split, the source", true, 1, "x.bin"},
    {"split, the list's name", true, 2, "x.000"},
    {"split, a piece", true, 3, "x.002"},
    {"join, the header", false, 1, "y.001"},
    {"join, the first piece to copy", false, 2, "y.001"},
};

// The first time UndefinedBehaviorSanitizer checks a virtual call on an object of some type, it
// probes the object's memory through a pipe, which it cannot open once the descriptors are gone;
// so that the sanitized build checks these commands too, every such type is met here first.
void MeetTheTypesOfACommand() {
  ScratchFolder folder;
  // Several pieces, so that the split's worker threads start too.
  WriteFile(folder / "x.bin", PatternBytes(5 * kKB, 3));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "x.bin"), 2, host);
  Fonctions::JoinPieces(EnginePath(folder / "x.001"), host);
  if (host.shown.size() != 2 ||
      std::error_code(EMFILE, std::generic_category()) != std::errc::too_many_files_open) {
    throw std::runtime_error("the commands do not work at all");
  }
}

TEST(OpenFiles, TooManyOpenFilesIsSaidAndTheFileNamed) {
  MeetTheTypesOfACommand();
  for (const Exhausted& row : kExhausted) {
    SCOPED_TRACE(row.name);
    ScratchFolder folder;
    const std::string data = PatternBytes(3 * kKB, 5);
    WriteFile(folder / "x.bin", data);
    WriteFile(folder / "x.001", "bin  002earlier");
    WriteFile(folder / "y.001", "bin  002" + data);
    WriteFile(folder / "y.002", data);
    WriteFile(folder / "y_Copie.bin", "earlier copy");
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    {
      const OpenFileLimit limit(32);
      const DescriptorsTaken taken(row.spare);
      if (row.split) {
        Fonctions::SplitFile(EnginePath(folder / "x.bin"), 2, host);
      } else {
        Fonctions::JoinPieces(EnginePath(folder / "y.001"), host);
      }
    }
    const Shown refused{std::string(msg::kTooManyOpenTitle), msg::TooManyOpen(row.file)};
    EXPECT_EQ(host.shown, std::vector<Shown>{refused});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

}  // namespace
}  // namespace morcelo_test

// Signals on the real morcelo-cli. Every signal that would end it in the middle of a command stops
// it cleanly instead: no temporary left, the earlier files as they were, 128 and the signal's
// number as exit status. A call blocked when the signal comes returns; a signal ignored from the
// start stays ignored; a closed pipe or the file-size limit end a command as an error, not as a
// crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <thread>

#include "child_process.h"
#include "messages.h"
#include "small_disk.h"
#include "stalling_file_system.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::SmallDisk;
using morcelo_test::StallingFileSystem;
using morcelo_test::WriteFile;

// 4 GiB that take no room: a copy of them runs for seconds, long enough to be caught mid-way.
constexpr std::uintmax_t kBigLength = std::uintmax_t{4} << 30;

void SparseFile(const fs::path& path, const std::string& start, std::uintmax_t length) {
  WriteFile(path, start);
  fs::resize_file(path, length);
}

// A split of big.bin with an earlier set beside it, or a join of big.001 with an earlier copy.
void PrepareLongCommand(const ScratchFolder& folder, const std::string& command) {
  if (command == "decouper") {
    SparseFile(folder / "big.bin", "", kBigLength);
    WriteFile(folder / "big.001", "bin  002earlier piece one");
    WriteFile(folder / "big.002", "earlier piece two");
  } else {
    SparseFile(folder / "big.001", "bin  002", kBigLength / 2 + 8);
    SparseFile(folder / "big.002", "", kBigLength / 2);
    WriteFile(folder / "big_Copie.bin", "earlier copy");
  }
}

std::vector<std::string> LongCommand(const std::string& command) {
  if (command == "decouper") {
    return {"decouper", "--taille", "8192", "big.bin"};
  }
  return {"joindre", "big.001"};
}

// Each file's length, and the bytes of the small ones.
std::map<std::string, std::string> Snapshot(const ScratchFolder& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder.Names()) {
    const std::uintmax_t length = fs::file_size(folder / name);
    files[name] = length <= 4096 ? ReadFile(folder / name) : std::to_string(length) + " bytes";
  }
  return files;
}

// Returns once the command has written for a little while.
void WaitUntilWriting(const ChildProcess& child, const ScratchFolder& folder) {
  ASSERT_TRUE(WaitUntilWritingIn(child, folder)) << "the command never started writing";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// --- every signal that ends a terminal session, or could end the program, is a stop ---

struct StopCase {
  const char* name;
  int signalNumber;
  int status;
};
void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

const StopCase kStops[] = {
    {"sighup", SIGHUP, 129},   {"sigint", SIGINT, 130},   {"sigusr1", SIGUSR1, 138},
    {"sigusr2", SIGUSR2, 140}, {"sigpipe", SIGPIPE, 141}, {"sigterm", SIGTERM, 143},
};

class CliStop : public testing::TestWithParam<std::tuple<StopCase, const char*>> {};

TEST_P(CliStop, MidCommandLeavesNoTemporaryAndTheEarlierFilesIntact) {
  const auto& [stop, command] = GetParam();
  ScratchFolder folder;
  PrepareLongCommand(folder, command);
  const auto before = Snapshot(folder);

  ChildProcess child(In(folder, LongCommand(command)));
  WaitUntilWriting(child, folder);
  child.Signal(stop.signalNumber);
  const Ended ended = child.Wait();

  EXPECT_EQ(ended.killedBy, 0) << "the signal must be handled, not kill the program";
  EXPECT_EQ(ended.exitStatus, stop.status);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(Snapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStop,
                         testing::Combine(testing::ValuesIn(kStops),
                                          testing::Values("decouper", "joindre")),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "_" +
                                  std::get<1>(row.param);
                         });

// Ctrl-S on the terminal holds the progress bar's next write; Ctrl-C must still stop the command
// at once, and its last words to the held terminal must not hold the end either.
TEST(CliStopWhileBlocked, AWriteToAHeldTerminalReturnsAndTheCommandStops) {
  ScratchFolder folder;
  PrepareLongCommand(folder, "decouper");
  const auto before = Snapshot(folder);

  ChildProcess child(OnTerminal(In(folder, LongCommand("decouper"))));
  WaitUntilWriting(child, folder);
  child.SuspendTerminalOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the bar redraws every 100 ms
  child.Signal(SIGINT);
  const Ended ended = child.Wait(std::chrono::seconds(5));

  EXPECT_FALSE(ended.timedOut) << "still blocked in its write after the stop request";
  EXPECT_EQ(ended.exitStatus, 130);
  EXPECT_EQ(Snapshot(folder), before);
}

// nohup: a hang-up that the program was told to ignore does not stop it; the exit status shows
// which signal did.
TEST(CliStopWhileBlocked, AnIgnoredHangUpStaysIgnored) {
  ScratchFolder folder;
  PrepareLongCommand(folder, "decouper");
  Launch launch = In(folder, LongCommand("decouper"));
  launch.ignoredSignals = {SIGHUP};

  ChildProcess child(launch);
  WaitUntilWriting(child, folder);
  child.Signal(SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.Signal(SIGTERM);
  const Ended ended = child.Wait();

  EXPECT_EQ(ended.killedBy, 0);
  EXPECT_EQ(ended.exitStatus, 143);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A source on a file system that stopped answering, as a network one may: the stop request ends
// the read that waits (it fails with EINTR), and the command stops as it would anywhere else
// instead of asking again for what will not come.
TEST(CliStopWhileBlocked, AReadThatDoesNotComeBackEndsAtTheStop) {
  StallingFileSystem stalling(std::uint64_t{64} << 20, std::uint64_t{8} << 20);
  if (!stalling.Mounted()) {
    GTEST_SKIP() << "no FUSE file system here (needs root and /dev/fuse)";
  }
  ScratchFolder folder;
  fs::create_symlink(stalling.File(), folder / "slow.bin");
  WriteFile(folder / "slow.001", "bin  002earlier piece one");
  WriteFile(folder / "slow.002", "earlier piece two");
  const auto before = Snapshot(folder);

  ChildProcess child(In(folder, {"decouper", "--taille", "4096", "slow.bin"}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stalling.StalledReads() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(stalling.StalledReads(), 0) << "the split never reached the stalling read";
  child.Signal(SIGTERM);
  const Ended ended = child.Wait(std::chrono::seconds(5));

  EXPECT_FALSE(ended.timedOut) << "still waiting in its read after the stop request";
  EXPECT_EQ(ended.exitStatus, 143);
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(stalling.InterruptedReads(), 1);
  EXPECT_EQ(Snapshot(folder), before);
}

// A stop that cuts short a call outside the copy (the flush of a piece, a rename of the
// replacement) stops the command like any other: its temporaries removed, the earlier files as
// they were, no message. strace makes the call return EINTR and sends SIGTERM as it enters it.
TEST(CliStopWhileBlocked, ACallOutsideTheCopyCutShortByTheStopShowsNoMessage) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  for (const char* call : {"fsync", "rename"}) {
    SCOPED_TRACE(call);
    ScratchFolder folder;
    WriteFile(folder / "a.bin", PatternBytes(5000, 3));
    WriteFile(folder / "a.001", "bin  002earlier piece one");
    WriteFile(folder / "a.002", "earlier piece two");
    const auto before = Snapshot(folder);
    Launch launch = In(folder, {"decouper", "-t", "1", "a.bin"});
    launch.wrapper =
        UnderStrace({"-e", std::string("inject=") + call + ":error=EINTR:signal=TERM:when=1"});
    const Ended ended = RunToEnd(launch);

    EXPECT_EQ(ended.exitStatus, 143);
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// --- what the system refuses ends the command as an error ---

// A disk too full for the pieces: said at once, before anything is written.
TEST(CliLimits, ADiskTooFullForThePiecesIsSaidAtOnce) {
  SmallDisk disk(16 << 20);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ScratchFolder folder(disk.path());
  WriteFile(folder / "a.bin", PatternBytes(10 << 20, 9));
  const auto start = std::chrono::steady_clock::now();
  const Ended ended = RunIn(folder, {"decouper", "a.bin"});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_EQ(ended.err,
            Line(msg::kNoRoomTitle, " il faudrait 11 Mo libres dans ce dossier, il en reste 6 Mo"));
  EXPECT_LT(took.count(), 1.0);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin"});
}

// ulimit -n 64: the pieces waiting for their flush stay well within it.
TEST(CliLimits, ASplitOf999PiecesWorksUnderALimitOf64OpenFiles) {
  ScratchFolder folder;
  const std::string source = PatternBytes(999 * 1024, 8);
  WriteFile(folder / "a.bin", source);
  Launch launch = In(folder, {"decouper", "-q", "-t", "1", "a.bin"});
  launch.limits = {{RLIMIT_NOFILE, 64}};
  const Ended ended = RunToEnd(launch);

  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(folder.Names().size(), 1000u);
  EXPECT_EQ(ReadFile(folder / "a.999"), source.substr(998 * 1024));
}

TEST(CliLimits, TheCompletionLineToAClosedPipeIsAnErrorNotACrash) {
  ScratchFolder folder;
  const std::string source = PatternBytes(3000, 2);
  WriteFile(folder / "a.bin", source);
  Launch launch = In(folder, {"decouper", "-t", "1", "a.bin"});
  launch.outputToClosedPipe = true;
  const Ended ended = RunToEnd(launch);

  EXPECT_EQ(ended.killedBy, 0);
  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_NE(ended.err.find("sortie standard"), std::string::npos) << ended.err;
  // The split itself was complete before its line was written.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.001", "a.002", "a.003", "a.bin"}));
  EXPECT_EQ(ReadFile(folder / "a.003"), source.substr(2048));
}

TEST(CliLimits, AWritePastTheFileSizeLimitIsAWriteError) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(300 * 1024, 6));
  WriteFile(folder / "a.001", "bin  002earlier piece one");
  WriteFile(folder / "a.002", "earlier piece two");
  const auto before = Snapshot(folder);
  Launch launch = In(folder, {"decouper", "-t", "100", "a.bin"});
  launch.limits = {{RLIMIT_FSIZE, 64 * 1024}};
  const Ended ended = RunToEnd(launch);

  EXPECT_EQ(ended.killedBy, 0);
  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_EQ(ended.err, Line(msg::kUnwritableTitle, msg::Unwritable("a.001")));
  EXPECT_EQ(Snapshot(folder), before);
}

}  // namespace
}  // namespace morcelo_cli_test

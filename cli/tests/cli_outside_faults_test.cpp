// Faults that come from outside the process, through the real morcelo-cli: a folder that cannot
// be locked, a journal older than the files its names hold, a list the system cannot read, a
// folder whose flush fails once the copy is in place, memory refused, a kill in the middle of a
// large split. The system calls fail for real, as strace makes them fail.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "child_process.h"
#include "messages.h"
#include "naming.h"
#include "small_disk.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::Contents;
using morcelo_test::ContentsOf;
using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::SmallDisk;
using morcelo_test::WriteFile;

// Every flock() fails as on a share mounted without locks.
std::vector<std::string> WithoutLocks() {
  return UnderStrace({"-e", "trace=flock", "-e", "inject=flock:error=ENOLCK"});
}

Ended RunWrapped(const ScratchFolder& folder, std::vector<std::string> args,
                 std::vector<std::string> wrapper) {
  Launch launch = In(folder, std::move(args));
  launch.wrapper = std::move(wrapper);
  return RunToEnd(launch);
}

// x.zip split into three pieces of 2 KB, then x.zip rewritten as five of 1 KB and split again,
// killed as it enters its third rename: its journal and backups are left in the folder.
// Returns the earlier source.
std::string SplitKilledInItsRenames(const ScratchFolder& folder) {
  const std::string earlier = PatternBytes(5000, 3);
  WriteFile(folder / "x.zip", earlier);
  EXPECT_EQ(RunIn(folder, {"decouper", "-t", "2", "x.zip"}).exitStatus, 0);
  WriteFile(folder / "x.zip", PatternBytes(5000, 4));
  const Ended cut =
      RunWrapped(folder, {"decouper", "-q", "-t", "1", "x.zip"},
                 UnderStrace({"-e", "trace=rename", "-e", "inject=rename:signal=KILL:when=3"}));
  EXPECT_EQ(cut.killedBy, SIGKILL) << cut.err;
  return earlier;
}

std::vector<std::string> JournalsIn(const ScratchFolder& folder) {
  std::vector<std::string> journals = folder.Leftovers();
  std::erase_if(journals, [](const std::string& name) { return !name.ends_with(".journal"); });
  return journals;
}

TEST(CliUnlockedFolder, WithoutAJournalTheCommandRunsAndSaysItIsUnlocked) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  const std::string source = PatternBytes(5000, 1);
  WriteFile(folder / "x.zip", source);
  const Ended split = RunWrapped(folder, {"decouper", "-t", "2", "x.zip"}, WithoutLocks());
  EXPECT_EQ(split.exitStatus, 0) << split.err;
  EXPECT_EQ(split.err, Line(msg::kUnlockedTitle, msg::kUnlocked));
  const Ended joined = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.err, "");
  EXPECT_TRUE(ReadFile(folder / "x_Copie.zip") == source);
}

// A dead command's journal in a folder that cannot be locked: it cannot be told from a running
// command's, so every command there is refused, nothing touched, until the folder can be locked
// again and the next command rolls it back.
TEST(CliUnlockedFolder, AJournalThereRefusesEveryCommandUntilLocksWorkAgain) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  const std::string earlier = SplitKilledInItsRenames(folder);
  ASSERT_EQ(JournalsIn(folder).size(), 1u);
  const Contents left = ContentsOf(folder.path());
  WriteFile(folder / "other.bin", PatternBytes(3000, 5));
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"decouper", "-t", "1", "x.zip"},
        std::vector<std::string>{"decouper", "-t", "1", "other.bin"},
        std::vector<std::string>{"joindre", "x.001"}}) {
    SCOPED_TRACE(command.front() + " " + command.back());
    const Ended refused = RunWrapped(folder, command, WithoutLocks());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, Line(msg::kBusyTitle, msg::kBusy));
  }
  Contents now = ContentsOf(folder.path());
  now.erase("other.bin");
  EXPECT_TRUE(now == left);

  const Ended joined = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_TRUE(ReadFile(folder / "x_Copie.zip") == earlier);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A journal whose names hold files that came after its command died (here a later split, done
// while the journal and its backups were out of its sight, as a folder that could not be locked
// once hid them) is stale: the next command removes it and touches no name.
TEST(CliStaleJournal, IsRemovedWithoutTouchingTheNewerFiles) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  SplitKilledInItsRenames(folder);
  const std::vector<std::string> left = folder.Leftovers();
  ASSERT_EQ(JournalsIn(folder).size(), 1u);
  ScratchFolder aside;
  for (const std::string& name : left) {
    fs::rename(folder / name, aside / name);
  }
  const std::string newer = PatternBytes(9000, 6);
  WriteFile(folder / "x.zip", newer);
  ASSERT_EQ(RunIn(folder, {"decouper", "-q", "-t", "1", "x.zip"}).exitStatus, 0);
  for (const std::string& name : left) {
    fs::rename(aside / name, folder / name);
  }
  const Contents newerSet = ContentsOf(folder.path());

  const Ended joined = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_TRUE(ReadFile(folder / "x_Copie.zip") == newer);
  EXPECT_TRUE(folder.Leftovers().empty());
  Contents after = ContentsOf(folder.path());
  after.erase("x_Copie.zip");
  for (const std::string& name : left) {
    EXPECT_EQ(after.count(name), 0u) << name;
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_TRUE(newerSet.at(name) == bytes) << name;
  }
}

// The list that cannot be read (an I/O error as it is opened) is named as such, never taken for
// damaged pieces; a split without --controle refuses rather than leave it beside the new pieces.
TEST(CliUnreadableList, IsNamedAndNeverCallsAPieceDamaged) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(5000, 7));
  ASSERT_EQ(RunIn(folder, {"decouper", "--controle", "-t", "2", "a.bin"}).exitStatus, 0);
  const Contents before = ContentsOf(folder.path());
  const std::vector<std::string> eio =
      UnderStrace({"-P", "a.000", "-e", "trace=openat", "-e", "inject=openat:error=EIO"});
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"joindre", "a.001"}, std::vector<std::string>{"verifier", "a.001"},
        std::vector<std::string>{"decouper", "-t", "1", "a.bin"}}) {
    SCOPED_TRACE(command.front());
    const Ended ended = RunWrapped(folder, command, eio);
    EXPECT_EQ(ended.exitStatus, 1);
    // After strace's own line on the path it watches.
    EXPECT_TRUE(ended.err.ends_with(
        "\n" + Line(msg::kUnreadableTitle, msg::Unreadable("a.000") + " : erreur d'entrée-sortie")))
        << ended.err;
    EXPECT_EQ(ended.err.find(msg::kDamagedTitle), std::string::npos);
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// The folder's flush fails once the copy is under its name: the command fails, and the earlier
// copy is under its name again.
TEST(CliFailedFolderFlush, PutsTheEarlierCopyBack) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(5000, 8));
  ASSERT_EQ(RunIn(folder, {"decouper", "-t", "2", "a.bin"}).exitStatus, 0);
  const std::string earlier = PatternBytes(20000, 9);
  WriteFile(folder / "a_Copie.bin", earlier);
  // The folder's flush after the rename, told by its path: the copy's own flush may run on a
  // thread of its own, whose calls strace counts apart.
  const Ended joined = RunWrapped(folder, {"joindre", "a.001"},
                                  UnderStrace({"-P", folder.path().string(), "-e", "trace=fsync",
                                               "-e", "inject=fsync:error=EIO"}));
  EXPECT_EQ(joined.exitStatus, 1);
  EXPECT_EQ(joined.err, Line(msg::kUnwritableTitle, msg::Unwritable("a_Copie.bin")));
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == earlier);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// The hidden names a split gives its pieces before they go in place, given by several threads
// once there are many: refused by the system from some file on (the first ones, or after some
// got theirs), the split fails naming a piece it could not name, and leaves every earlier file
// as it was and no hidden file.
TEST(CliRefusedHiddenNames, FailTheSplitAndLeaveTheEarlierFiles) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  for (const char* from : {"1", "30"}) {
    SCOPED_TRACE(std::string("refused from link ") + from);
    ScratchFolder folder;
    WriteFile(folder / "a.bin", PatternBytes(200 * 1024 + 5, 12));  // 201 pieces of 1 KB
    WriteFile(folder / "a.001", "bin  002earlier piece one");
    const Contents before = ContentsOf(folder.path());
    const Ended split =
        RunWrapped(folder, {"decouper", "-q", "-t", "1", "a.bin"},
                   UnderStrace({"-e", "trace=linkat", "-e",
                                std::string("inject=linkat:error=ENOSPC:when=") + from + "+"}));
    EXPECT_EQ(split.exitStatus, 1);
    bool named = false;
    for (int n = 1; n <= 201 && !named; ++n) {
      named = split.err.ends_with(
          Line(msg::kUnwritableTitle, msg::Unwritable("a" + Fonctions::PieceSuffix(n))));
    }
    EXPECT_TRUE(named) << split.err;
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// A system that refuses the link of a descriptor itself (older kernels, to a process without
// CAP_DAC_READ_SEARCH: ENOENT) has the files named through their entries in /proc: the split
// ends as anywhere.
// On one CPU, so that one thread names them all and only the first link is refused (strace
// counts each thread's calls apart).
TEST(CliRefusedHiddenNames, ThroughProcWhereADescriptorCannotBeLinked) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  const std::string source = PatternBytes(100 * 1024 + 5, 14);  // 101 pieces of 1 KB
  WriteFile(folder / "a.bin", source);
  std::vector<std::string> wrapper =
      UnderStrace({"-e", "trace=linkat", "-e", "inject=linkat:error=ENOENT:when=1"});
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) {
    ++first;
  }
  wrapper.insert(wrapper.begin(), {"/usr/bin/taskset", "-c", std::to_string(first)});
  const Ended split = RunWrapped(folder, {"decouper", "-q", "-t", "1", "a.bin"}, wrapper);
  EXPECT_EQ(split.exitStatus, 0) << split.err;
  EXPECT_TRUE(folder.Leftovers().empty());
  std::string data = ReadFile(folder / "a.001").substr(8);
  for (int n = 2; n <= 101; ++n) {
    data += ReadFile(folder / ("a" + Fonctions::PieceSuffix(n)));
  }
  EXPECT_TRUE(data == source);
}

// Memory refused to the command (ulimit -v): at every limit from one too small for the program to
// start to one that lets it run whole, the command ends whole, or with its memory message and
// every file as it was, never with a failure put on a file it was reading or writing.
TEST(CliMemory, RefusedMemoryIsSaidAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
#else
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3 << 20, 10));
  WriteFile(folder / "a.001", "bin  002earlier piece one");
  const Contents before = ContentsOf(folder.path());
  const std::string shortOfMemory = Line(msg::kNoMemoryTitle, msg::kNoMemory);
  bool said = false;
  for (rlim_t kilobytes = 8 << 10; kilobytes <= 64 << 10; kilobytes += 256) {
    Launch launch = In(folder, {"decouper", "--controle", "-t", "64", "a.bin"});
    launch.limits = {{RLIMIT_AS, kilobytes << 10}};
    const Ended ended = RunToEnd(launch);
    SCOPED_TRACE(std::to_string(kilobytes) + " KB: " + ended.err);
    if (ended.exitStatus == 0) {
      break;
    }
    // Below the program's own needs the loader or the C++ runtime refuses to start it, with a
    // line of its own; once started, the only line is the memory message.
    const bool ours = ended.err.find(" — ") != std::string::npos;
    EXPECT_TRUE(!ours || ended.err == shortOfMemory);
    said = said || ended.err == shortOfMemory;
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
  EXPECT_TRUE(said) << "no limit left the command short of memory once started";
#endif
}

// kill -9 in the middle of a large split (as one of its threads enters its fifth copy, by
// strace, which counts each thread's calls): the disk has all its room again at once, and the
// folder holds only what it held before, on tmpfs and on ext4 alike.
TEST(CliKilled, MidSplitLeavesNothingAndTheRoomIsBack) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  for (const SmallDisk::Kind kind : {SmallDisk::Kind::kTmpfs, SmallDisk::Kind::kExt4}) {
    SCOPED_TRACE(kind == SmallDisk::Kind::kExt4 ? "ext4" : "tmpfs");
    SmallDisk disk(std::uint64_t{160} << 20, kind);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here (needs root, and a loop device for ext4)";
    }
    ScratchFolder folder(disk.path());
    WriteFile(folder / "big.bin", PatternBytes(std::uint64_t{64} << 20, 11));
    WriteFile(folder / "big.001", "bin  002earlier piece one");
    const Contents before = ContentsOf(folder.path());
    const std::uint64_t freeBefore = disk.FreeBytes();

    // Whichever way the data go: copied inside the kernel, or read and written.
    const Ended ended =
        RunWrapped(folder, {"decouper", "-t", "1024", "big.bin"},
                   UnderStrace({"-e", "trace=copy_file_range,write", "-e",
                                "inject=copy_file_range,write:signal=KILL:when=5"}));
    EXPECT_EQ(ended.killedBy, SIGKILL) << ended.err;
    EXPECT_TRUE(folder.Leftovers().empty());
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_EQ(disk.FreeBytes(), freeBefore);
  }
}

// A user at the limit of their processes and threads (a container's, a service's): the system
// refuses every thread. Every command then does its work on its own thread, whole and byte for
// byte, rather than abort at its first worker, watcher or flush. The limit counts the threads of
// every process of the user, so the commands run as a user of their own, in a folder of theirs.
TEST(CliWithoutThreads, EveryCommandDoesItsWholeWorkOnItsOwnThread) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the commands as a user with no other process";
  }
  constexpr uid_t kAlone = 54'321;
  ScratchFolder folder;
  ASSERT_EQ(::chown(folder.path().c_str(), kAlone, kAlone), 0);
  const std::string source = PatternBytes(6 << 20, 12);
  WriteFile(folder / "a.bin", source);
  const auto alone = [&](std::vector<std::string> args) {
    Launch launch = In(folder, std::move(args));
    launch.wrapper = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kAlone),
                      "--regid=" + std::to_string(kAlone), "--clear-groups"};
    launch.limits = {{RLIMIT_NPROC, 1}};
    return RunToEnd(launch);
  };
  const auto expectDone = [](const Ended& ended, const char* what) {
    EXPECT_EQ(ended.exitStatus, 0) << what << ": " << ended.err;
  };
  expectDone(alone({"decouper", "-q", "-t", "1000", "a.bin"}), "split");
  expectDone(alone({"joindre", "-q", "a.001"}), "join");
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  fs::remove(folder / "a_Copie.bin");

  expectDone(alone({"decouper", "-q", "--controle", "--reparation", "2", "-t", "1000", "a.bin"}),
             "split with its list and recovery files");
  const std::string pieceThree = ReadFile(folder / "a.003");
  expectDone(alone({"verifier", "-q", "a.001"}), "check");
  fs::remove(folder / "a.003");
  expectDone(alone({"joindre", "-q", "a.001"}), "join rebuilding a piece");
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  expectDone(alone({"reparer", "-q", "a.001"}), "repair");
  EXPECT_TRUE(ReadFile(folder / "a.003") == pieceThree);
  EXPECT_TRUE(folder.Leftovers().empty());
}

}  // namespace
}  // namespace morcelo_cli_test

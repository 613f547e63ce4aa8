// morcelo-cli joindre beside the recovery files decouper --reparation wrote: the damaged pieces
// rebuilt into the copy with the note on stderr, too much damage refused with nothing written,
// a kill during the rebuild that the next command cleans up, and memory kept within 64 MiB when
// the rebuilt pieces are larger than that.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

#include "child_process.h"
#include "messages.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::Contents;
using morcelo_test::ContentsOf;
using morcelo_test::FlipBit;
using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

// x.bin of `length` bytes in pieces of sizeKB KB with `volumes` recovery volumes.
void SplitWithRecovery(const ScratchFolder& folder, int volumes, std::uint64_t length = 20000,
                       int sizeKB = 2) {
  WriteFile(folder / "x.bin", PatternBytes(length, 5));
  const Ended split = RunIn(folder, {"decouper", "-q", "-t", std::to_string(sizeKB), "--reparation",
                                     std::to_string(volumes), "x.bin"});
  ASSERT_EQ(split.exitStatus, 0) << split.err;
}

using Damage = std::function<void(const ScratchFolder&)>;

void ThreeWays(const ScratchFolder& f) {
  fs::remove(f / "x.004");
  fs::resize_file(f / "x.007", 100);
  FlipBit(f / "x.010", 9);
}

// Exit 0, the completion on stdout (none with -q), the note on stderr in both cases; the copy is
// the source and the pieces are as they were.
TEST(CliJoinHealing, RebuildsIntoTheCopyAndSaysSoOnStderr) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Damage damage;
    std::vector<std::string> rebuilt;
  };
  const Case cases[] = {
      {"deleted, cut short, a bit flipped", {}, ThreeWays, {"x.004", "x.007", "x.010"}},
      {"quiet", {"-q"}, ThreeWays, {"x.004", "x.007", "x.010"}},
      {"piece 1 lost", {}, [](const ScratchFolder& f) { fs::remove(f / "x.001"); }, {"x.001"}},
      {"one piece made longer",
       {},
       [](const ScratchFolder& f) { fs::resize_file(f / "x.005", 3000); },
       {"x.005"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithRecovery(folder, 3);
    const std::string source = ReadFile(folder / "x.bin");
    c.damage(folder);
    const Contents damaged = ContentsOf(folder.path());
    std::vector<std::string> args{"joindre"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("x.001");
    const Ended joined = RunIn(folder, args);
    EXPECT_EQ(joined.exitStatus, 0) << joined.err;
    EXPECT_EQ(joined.out, c.options.empty() ? Line(msg::kDoneTitle, msg::kJoinDone) : "");
    EXPECT_EQ(joined.err, Line(msg::kDoneTitle, msg::PiecesRebuilt(c.rebuilt)));
    Contents after = ContentsOf(folder.path());
    EXPECT_TRUE(after["x_Copie.bin"] == source);
    after.erase("x_Copie.bin");
    EXPECT_TRUE(after == damaged) << "no piece changed";
  }
}

TEST(CliJoinHealing, MoreDamageThanSlicesIsRefusedAndNothingWritten) {
  ScratchFolder folder;
  SplitWithRecovery(folder, 2);
  WriteFile(folder / "x_Copie.bin", "an earlier copy");
  ThreeWays(folder);
  const Contents damaged = ContentsOf(folder.path());
  const Ended joined = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(joined.exitStatus, 1);
  EXPECT_EQ(joined.out, "");
  EXPECT_EQ(joined.err,
            Line(msg::kRepairImpossibleTitle, msg::Unrepairable({"x.004", "x.007", "x.010"}, 2)));
  EXPECT_TRUE(ContentsOf(folder.path()) == damaged);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// Killed (SIGKILL, through strace) at its first, second, ... write into the copy: the earlier
// copy and every piece stay as they were; the next join cleans up what the dead one left and
// heals the set.
TEST(CliJoinHealing, AKillDuringTheRebuildLeavesEveryEarlierFile) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  for (const int write : {1, 2, 5}) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    ScratchFolder folder;
    SplitWithRecovery(folder, 3);
    const std::string source = ReadFile(folder / "x.bin");
    WriteFile(folder / "x_Copie.bin", "an earlier copy");
    ThreeWays(folder);
    const Contents damaged = ContentsOf(folder.path());
    Launch launch = In(folder, {"joindre", "-q", "x.001"});
    launch.wrapper = UnderStrace({"-e", "trace=pwrite64", "-e",
                                  "inject=pwrite64:signal=KILL:when=" + std::to_string(write)});
    const Ended killed = RunToEnd(launch);
    ASSERT_EQ(killed.killedBy, SIGKILL) << killed.err;
    Contents left = ContentsOf(folder.path());
    std::erase_if(left, [](const auto& entry) { return entry.first.starts_with(".morcelo-"); });
    EXPECT_TRUE(left == damaged) << "nothing but the dead command's own hidden files";

    const Ended next = RunIn(folder, {"joindre", "-q", "x.001"});
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_TRUE(ReadFile(folder / "x_Copie.bin") == source);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// Pieces of 30 MB, three of them lost: 90 MB to rebuild, in stripes, within 64 MiB.
TEST(CliJoinHealing, MemoryStaysWithinBoundsWhateverThePieceSize) {
  ScratchFolder folder;
  ScratchFolder measure;
  SplitWithRecovery(folder, 3, std::uint64_t{100} << 20, 30000);
  for (const char* name : {"x.001", "x.002", "x.003"}) {
    fs::resize_file(folder / name, 8);
  }
  Launch launch = In(folder, {"joindre", "-q", "x.001"});
  launch.wrapper = {"/usr/bin/time", "-f", "%M", "-o", (measure / "peak").string()};
  const Ended joined = RunToEnd(launch);
  ASSERT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.err, Line(msg::kDoneTitle, msg::PiecesRebuilt({"x.001", "x.002", "x.003"})));
  EXPECT_TRUE(ReadFile(folder / "x_Copie.bin") == ReadFile(folder / "x.bin"));
  const long peakKiB = std::stol(ReadFile(measure / "peak"));
  EXPECT_GT(peakKiB, 0);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's shadow and quarantine come on top of what the program holds.
  GTEST_SKIP() << "peak " << peakKiB << " KiB, not a measure of the program under AddressSanitizer";
#else
  EXPECT_LE(peakKiB, 64 * 1024);
#endif
}

}  // namespace
}  // namespace morcelo_cli_test

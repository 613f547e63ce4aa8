// morcelo-cli reparer through the real program, on sets whose recovery files Debian's par2 made:
// damage of every kind rebuilt byte for byte, too much damage refused with nothing written, a
// whole set left alone, and a kill while the rebuilt pieces go in place.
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

// x.bin of 20000 bytes in pieces of 2 KB, x.001 to x.010, and `slices` recovery slices of par2's
// in x.par2 and one volume, a slice per piece (piece 1's 2056 bytes).
void SplitWithRecovery(const ScratchFolder& folder, int slices) {
  WriteFile(folder / "x.bin", PatternBytes(20000, 5));
  ASSERT_EQ(RunIn(folder, {"decouper", "-q", "-t", "2", "x.bin"}).exitStatus, 0);
  const morcelo_test::ShellRun created = morcelo_test::ShellIn(
      folder.path(),
      "par2 create -q -q -s2056 -n1 -c" + std::to_string(slices) + " x.par2 x.0[0-9][0-9] 2>&1");
  ASSERT_EQ(created.status, 0) << created.output;
}

using Damage = std::function<void(const ScratchFolder&)>;

// morcelo-cli reparer x.001 (x.par2 when x.001 is lost), after damage par2's slices can mend.
TEST(CliRepair, RebuildsDamagedPiecesByteForByte) {
  struct Case {
    const char* name;
    const char* file;
    Damage damage;
    std::size_t rebuilt;
  };
  const Case cases[] = {
      {"deleted, cut short, a bit flipped", "x.001",
       [](const ScratchFolder& f) {
         fs::remove(f / "x.004");
         fs::resize_file(f / "x.007", 100);
         FlipBit(f / "x.010", 9);
       },
       3},
      {"one piece made longer", "x.001",
       [](const ScratchFolder& f) { fs::resize_file(f / "x.005", 3000); }, 1},
      {"piece 1 lost, named by the index", "x.par2",
       [](const ScratchFolder& f) { fs::remove(f / "x.001"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithRecovery(folder, 3);
    const Contents whole = ContentsOf(folder.path());
    c.damage(folder);
    const Ended repaired = RunIn(folder, {"reparer", c.file});
    EXPECT_EQ(repaired.exitStatus, 0) << repaired.err;
    EXPECT_EQ(repaired.out, Line(msg::kDoneTitle, msg::RepairDone(c.rebuilt)));
    EXPECT_EQ(repaired.err, "");
    EXPECT_TRUE(ContentsOf(folder.path()) == whole) << "every piece as the split wrote it";
    const Ended joined = RunIn(folder, {"joindre", "-q", "x.001"});
    EXPECT_EQ(joined.exitStatus, 0) << joined.err;
    EXPECT_TRUE(ReadFile(folder / "x_Copie.bin") == ReadFile(folder / "x.bin"));
  }
}

TEST(CliRepair, MoreDamageThanSlicesIsRefusedAndNothingWritten) {
  ScratchFolder folder;
  SplitWithRecovery(folder, 2);
  fs::remove(folder / "x.002");
  fs::resize_file(folder / "x.006", 10);
  FlipBit(folder / "x.009", 100);
  const Contents damaged = ContentsOf(folder.path());
  const Ended repaired = RunIn(folder, {"reparer", "x.001"});
  EXPECT_EQ(repaired.exitStatus, 1);
  EXPECT_EQ(repaired.out, "");
  EXPECT_EQ(repaired.err,
            Line(msg::kRepairImpossibleTitle, msg::Unrepairable({"x.002", "x.006", "x.009"}, 2)));
  EXPECT_TRUE(ContentsOf(folder.path()) == damaged);
  EXPECT_TRUE(folder.Leftovers().empty());
}

TEST(CliRepair, AWholeSetHasNothingToRepair) {
  ScratchFolder folder;
  SplitWithRecovery(folder, 1);
  const Contents whole = ContentsOf(folder.path());
  const Ended repaired = RunIn(folder, {"reparer", "x.001"});
  EXPECT_EQ(repaired.exitStatus, 0) << repaired.err;
  EXPECT_EQ(repaired.out, Line(msg::kDoneTitle, msg::kNothingToRepair));
  EXPECT_TRUE(ContentsOf(folder.path()) == whole);
  EXPECT_TRUE(folder.Leftovers().empty());
}

TEST(CliRepair, WithoutRecoveryFilesItSaysSo) {
  ScratchFolder folder;
  WriteFile(folder / "x.bin", PatternBytes(5000, 5));
  ASSERT_EQ(RunIn(folder, {"decouper", "-q", "-t", "2", "x.bin"}).exitStatus, 0);
  fs::remove(folder / "x.002");
  const Ended repaired = RunIn(folder, {"reparer", "x.001"});
  EXPECT_EQ(repaired.exitStatus, 1);
  EXPECT_EQ(repaired.err, Line(msg::kRecoveryFilesTitle, msg::kNoRecoveryFiles));
}

// The repair is killed (SIGKILL, through strace) as it enters its first, second, ... rename, until
// one run gets through all of them. After each kill the next command of the same user in the
// folder (a join, refused for the damage) gives back the damaged pieces as they were.
TEST(CliRepair, AKillWhileThePiecesGoInPlaceIsUndoneByTheNextCommand) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  int kills = 0;
  for (int rename = 1; rename < 30; ++rename) {
    SCOPED_TRACE("killed at rename " + std::to_string(rename));
    ScratchFolder folder;
    SplitWithRecovery(folder, 3);
    const Contents whole = ContentsOf(folder.path());
    FlipBit(folder / "x.001", 20);
    fs::remove(folder / "x.003");
    fs::resize_file(folder / "x.008", 7);
    const Contents damaged = ContentsOf(folder.path());

    Launch launch = In(folder, {"reparer", "-q", "x.001"});
    launch.wrapper = UnderStrace(
        {"-e", "trace=rename", "-e", "inject=rename:signal=KILL:when=" + std::to_string(rename)});
    const Ended repaired = RunToEnd(launch);
    if (repaired.exitStatus == 0) {  // no rename left to be killed in: the set is whole
      EXPECT_TRUE(ContentsOf(folder.path()) == whole);
      break;
    }
    ++kills;
    ASSERT_EQ(repaired.killedBy, SIGKILL) << repaired.err;
    const Ended joined = RunIn(folder, {"joindre", "-q", "x.001"});
    EXPECT_EQ(joined.exitStatus, 1);
    EXPECT_TRUE(ContentsOf(folder.path()) == damaged) << "the damaged pieces back, nothing more";
  }
  EXPECT_GE(kills, 3) << "at least one rename per rebuilt piece";
}

}  // namespace
}  // namespace morcelo_cli_test

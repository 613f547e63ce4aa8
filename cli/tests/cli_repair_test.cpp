// Recovery files through the real morcelo-cli, with Debian's par2 as the other side: reparer on
// sets whose recovery files par2 made, and the files decouper --reparation writes, which par2
// verifies and repairs from. For reparer: damage of every kind rebuilt byte for byte, too much
// damage refused with nothing written, a whole set left alone, and a kill while the rebuilt pieces
// go in place.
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

// morcelo-cli verifier x.001 beside recovery files: how many slices, and whether they repair it.
TEST(CliRepair, VerifierTellsWhatTheRecoveryFilesCanDo) {
  struct Case {
    const char* name;
    Damage damage;
    int status;
    std::string lastLine;
  };
  const Case cases[] = {
      {"whole", [](const ScratchFolder&) {}, 0,
       Line(msg::kDoneTitle, msg::SetComplete(10, false) + msg::RecoverySlicesHeld(3))},
      {"repairable",
       [](const ScratchFolder& f) {
         fs::remove(f / "x.002");
         fs::resize_file(f / "x.009", 5);
       },
       1, Line(msg::kIncompleteTitle, msg::SetRepairable(2, 10, "x.001"))},
      {"one piece, repairable", [](const ScratchFolder& f) { fs::remove(f / "x.010"); }, 1,
       Line(msg::kIncompleteTitle, msg::SetRepairable(1, 10, "x.001"))},
      {"beyond repair",
       [](const ScratchFolder& f) {
         for (const char* piece : {"x.002", "x.003", "x.004", "x.005"}) {
           fs::remove(f / piece);
         }
       },
       1, Line(msg::kIncompleteTitle, msg::SetIncomplete(4, 10) + msg::RecoverySlicesHeld(3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithRecovery(folder, 3);
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    const Ended checked = RunIn(folder, {"verifier", "x.001"});
    EXPECT_EQ(checked.exitStatus, c.status);
    const std::string& stream = c.status == 0 ? checked.out : checked.err;
    EXPECT_TRUE(stream.ends_with(c.lastLine)) << stream;
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// --- recovery files written by the split ---

morcelo_test::ShellRun Par2In(const fs::path& folder, const std::string& arguments) {
  return morcelo_test::ShellIn(folder, "par2 " + arguments + " 2>&1");
}

// The recovery files of base a, by name.
std::vector<std::string> RecoveryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : ContentsOf(folder)) {
    if (name.ends_with(".par2")) {
      names.push_back(name);
    }
  }
  return names;
}

// morcelo-cli decouper --reparation N ...; par2 verify a.par2
TEST(CliSplitWithRecovery, Par2VerifiesAFreshSet) {
  struct Case {
    const char* name;
    std::uint64_t length;
    std::vector<std::string> options;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"one volume", 20000, {"-t", "2", "--reparation", "1"}, {"a.par2", "a.vol000+01.par2"}},
      {"as many volumes as pieces, with the list",
       5000,
       {"--controle", "-t2", "--reparation=3"},
       {"a.par2", "a.vol000+01.par2", "a.vol001+01.par2", "a.vol002+01.par2"}},
      {"one short piece", 5, {"--reparation", "1"}, {"a.par2", "a.vol000+01.par2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "a.bin", PatternBytes(c.length, 6));
    std::vector<std::string> args = {"decouper", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("a.bin");
    const Ended cut = RunIn(folder, args);
    ASSERT_EQ(cut.exitStatus, 0) << cut.err;
    EXPECT_EQ(RecoveryNames(folder.path()), c.names);
    const morcelo_test::ShellRun verified = Par2In(folder.path(), "verify a.par2");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// Into another folder, the source's left as it was: par2 repairs there what N volumes can mend.
TEST(CliSplitWithRecovery, Par2RepairsUpToNDamagedPieces) {
  ScratchFolder source;
  ScratchFolder out;
  WriteFile(source / "a.bin", PatternBytes(30000, 7));
  const Contents sourceBefore = ContentsOf(source.path());
  const Ended cut = RunIn(source, {"decouper", "-q", "-t", "2", "--reparation", "3", "--dossier",
                                   out.path().string(), "a.bin"});
  ASSERT_EQ(cut.exitStatus, 0) << cut.err;
  EXPECT_TRUE(ContentsOf(source.path()) == sourceBefore);
  const Contents whole = ContentsOf(out.path());
  fs::remove(out / "a.001");
  fs::resize_file(out / "a.008", 1000);
  FlipBit(out / "a.015", 3);
  const morcelo_test::ShellRun repaired = Par2In(out.path(), "repair a.par2");
  EXPECT_EQ(repaired.status, 0) << repaired.output;
  for (const char* piece : {"a.001", "a.008", "a.015"}) {
    EXPECT_TRUE(ReadFile(out / piece) == whole.at(piece)) << piece;
  }
  // Beyond the volumes' reach, par2 says so too.
  fs::remove(out / "a.002");
  fs::remove(out / "a.003");
  fs::remove(out / "a.004");
  fs::remove(out / "a.005");
  EXPECT_NE(Par2In(out.path(), "repair a.par2").status, 0);
}

// A split of the base removes the recovery files of Morcelo's that it does not write again, with
// the earlier pieces, and never another program's.
TEST(CliSplitWithRecovery, ALaterSplitRemovesMorcelosRecoveryFilesOnly) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(20000, 8));
  ASSERT_EQ(RunIn(folder, {"decouper", "-q", "-t", "2", "--reparation", "3", "a.bin"}).exitStatus,
            0);
  ASSERT_EQ(RunIn(folder, {"decouper", "-q", "-t", "2", "--reparation", "1", "a.bin"}).exitStatus,
            0);
  EXPECT_EQ(RecoveryNames(folder.path()), (std::vector<std::string>{"a.par2", "a.vol000+01.par2"}));
  EXPECT_EQ(Par2In(folder.path(), "verify a.par2").status, 0);
  const Ended plain = RunIn(folder, {"decouper", "-q", "-t", "4", "a.bin"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(RecoveryNames(folder.path()), std::vector<std::string>{});
  EXPECT_TRUE(folder.Leftovers().empty());

  // par2's own files for these pieces, its index under the name Morcelo's would take.
  const morcelo_test::ShellRun created =
      Par2In(folder.path(), "create -q -q -s4104 -n1 -c1 a.par2 a.0[0-9][0-9]");
  ASSERT_EQ(created.status, 0) << created.output;
  const Contents theirs = ContentsOf(folder.path());
  const Ended again = RunIn(folder, {"decouper", "-q", "-t", "2", "a.bin"});
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  for (const std::string& name : RecoveryNames(folder.path())) {
    EXPECT_TRUE(ReadFile(folder / name) == theirs.at(name)) << name;
  }
  EXPECT_EQ(RecoveryNames(folder.path()).size(), 2u);

  const Contents before = ContentsOf(folder.path());
  const Ended refused = RunIn(folder, {"decouper", "-t", "2", "--reparation", "2", "a.bin"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, Line(msg::kRecoveryFilesTitle, msg::RecoveryFileOfAnother("a.par2")));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
  EXPECT_TRUE(folder.Leftovers().empty());
}

TEST(CliSplitWithRecovery, MoreVolumesThanPiecesIsRefused) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(5000, 9));
  const Contents before = ContentsOf(folder.path());
  const Ended refused = RunIn(folder, {"decouper", "-t", "2", "--reparation", "4", "a.bin"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, Line(msg::kRecoveryFilesTitle, msg::TooManyVolumes(3)));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
  const Ended malformed = RunIn(folder, {"decouper", "--reparation", "0", "a.bin"});
  EXPECT_EQ(malformed.exitStatus, 2);
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

}  // namespace
}  // namespace morcelo_cli_test

// The repair of a set in place from its recovery files, on real files: what it rebuilds, what it
// refuses, and the recovery files it can still use when some of them are damaged or lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fonctions.h"
#include "messages.h"
#include "naming.h"
#include "par2_files.h"
#include "par2_repair.h"
#include "par2_test_support.h"
#include "recording_host.h"
#include "small_disk.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
using Fonctions::MessageKind;
constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kLength = 11 * kKB + 321;  // twelve 1 KB pieces, the last of 321 bytes

using Damage = std::function<void(const ScratchFolder&)>;

void Repair(const ScratchFolder& folder, RecordingHost& host, const std::string& start = "a.001") {
  Fonctions::RepairPieces(EnginePath(folder / start), host);
}

Shown Done(std::size_t count) {
  return {std::string(msg::kDoneTitle), msg::RepairDone(count)};
}

// Every kind of damage, up to as many pieces as there are volumes: the pieces are the split's
// again, byte for byte, and nothing else in the folder changed.
TEST(RepairPieces, RebuildsDamagedAndMissingPiecesInPlace) {
  struct Case {
    const char* name;
    std::uint32_t volumes;
    Damage damage;
    std::size_t rebuilt;
    const char* start = "a.001";
  };
  const Case cases[] = {
      {"a piece deleted", 1, [](const ScratchFolder& f) { fs::remove(f / "a.004"); }, 1},
      {"a bit flipped in piece 1's header", 2,
       [](const ScratchFolder& f) { FlipBit(f / "a.001", 2); }, 1},
      {"the last piece cut short", 1,
       [](const ScratchFolder& f) { fs::resize_file(f / "a.012", 10); }, 1},
      {"a piece made longer", 1, [](const ScratchFolder& f) { fs::resize_file(f / "a.006", 1500); },
       1},
      {"the last piece emptied", 1, [](const ScratchFolder& f) { fs::resize_file(f / "a.012", 0); },
       1},
      {"three pieces, three ways", 3,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.002");
         fs::resize_file(f / "a.007", 5);
         FlipBit(f / "a.011", 1000);
       },
       3},
      {"piece 1 lost, started on the index", 2,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.001");
         FlipBit(f / "a.003", 77);
       },
       2, "a.par2"},
      {"the index lost", 2,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.par2");
         fs::remove(f / "a.010");
       },
       1},
      {"every volume used", 5,
       [](const ScratchFolder& f) {
         for (const char* name : {"a.001", "a.003", "a.005", "a.008", "a.012"}) {
           fs::remove(f / name);
         }
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const int pieces = SplitIntoPieces(folder, kLength, 1);
    ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, c.volumes));
    const Contents before = ContentsOf(folder.path());
    c.damage(folder);
    RecordingHost host;
    Repair(folder, host, c.start);
    EXPECT_EQ(host.shown, std::vector<Shown>{Done(c.rebuilt)});
    Contents after = ContentsOf(folder.path());
    if (!fs::exists(folder / "a.par2")) {
      after["a.par2"] = before.at("a.par2");
    }
    EXPECT_TRUE(after == before);
  }
}

TEST(RepairPieces, AWholeSetIsLeftAsItIs) {
  ScratchFolder folder;
  const int pieces = SplitIntoPieces(folder, kLength, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 2));
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  Repair(folder, host);
  EXPECT_EQ(
      host.shown,
      (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kNothingToRepair)}}));
  EXPECT_EQ(host.kinds, std::vector<MessageKind>{MessageKind::kDone});
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Too few sound recovery slices, or none that describe the set: refused, nothing written.
TEST(RepairPieces, RefusesWhatTheRecoveryFilesCannotMend) {
  struct Case {
    const char* name;
    std::uint32_t volumes;  // 0: no recovery files at all
    Damage damage;
    Shown shown;
  };
  const auto unrepairable = [](std::vector<std::string> names, std::size_t slices) {
    return Shown{std::string(msg::kRepairImpossibleTitle), msg::Unrepairable(names, slices)};
  };
  const Shown noFiles{std::string(msg::kRecoveryFilesTitle), std::string(msg::kNoRecoveryFiles)};
  const Case cases[] = {
      {"two pieces lost, one volume", 1,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.002");
         FlipBit(f / "a.009", 5);
       },
       unrepairable({"a.002", "a.009"}, 1)},
      {"one piece lost, its only volume damaged", 1,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.005");
         FlipBit(f / "a.vol000+01.par2", 500);
       },
       unrepairable({"a.005"}, 0)},
      {"no recovery files", 0, [](const ScratchFolder& f) { fs::remove(f / "a.005"); }, noFiles},
      {"every description damaged", 1,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.005");
         fs::remove(f / "a.par2");
         const std::string volume = ReadFile(f / "a.vol000+01.par2");
         WriteFile(f / "a.vol000+01.par2", volume.substr(0, 64 + 4 + 1032 + 100));
       },
       noFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const int pieces = SplitIntoPieces(folder, kLength, 1);
    if (c.volumes > 0) {
      ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, c.volumes));
    }
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Repair(folder, host);
    EXPECT_EQ(host.shown, std::vector<Shown>{c.shown});
    EXPECT_EQ(host.kinds, std::vector<MessageKind>{MessageKind::kRefused});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// A volume damaged (a flipped bit) or cut short counts for nothing; the others still serve.
TEST(RepairPieces, DamagedVolumesAreSkipped) {
  ScratchFolder folder;
  const int pieces = SplitIntoPieces(folder, kLength, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 4));
  const Contents whole = PiecesOf(folder, pieces);
  FlipBit(folder / "a.vol000+01.par2", 200);
  fs::resize_file(folder / "a.vol002+01.par2", 700);
  fs::remove(folder / "a.003");
  fs::resize_file(folder / "a.008", 1);
  RecordingHost host;
  Repair(folder, host);
  EXPECT_EQ(host.shown, std::vector<Shown>{Done(2)});
  EXPECT_TRUE(PiecesOf(folder, pieces) == whole);
}

// The recovery files of another program: with one slice per piece (its slice size is piece 1's
// length), or with pieces of several slices, of which only the damaged ones are rebuilt.
TEST(RepairPieces, UsesTheRecoveryFilesOfPar2) {
  struct Case {
    const char* options;
    std::size_t volumes;  // par2 names its volumes after their first exponent and slice count
  };
  for (const Case& c : {Case{"-s1032 -c3", 3}, Case{"-s512 -c6", 3}}) {
    SCOPED_TRACE(c.options);
    ScratchFolder folder;
    const int pieces = SplitIntoPieces(folder, kLength, 1);
    const ShellRun created =
        ShellIn(folder.path(), std::string("par2 create -q -n") + std::to_string(c.volumes) + " " +
                                   c.options + " a.par2 a.0[0-9][0-9] 2>&1");
    ASSERT_EQ(created.status, 0) << created.output;
    const Contents whole = PiecesOf(folder, pieces);
    fs::remove(folder / "a.001");
    FlipBit(folder / "a.004", 9);
    fs::resize_file(folder / "a.012", 3);
    RecordingHost host;
    Repair(folder, host, "a.par2");
    EXPECT_EQ(host.shown, std::vector<Shown>{Done(3)});
    EXPECT_TRUE(PiecesOf(folder, pieces) == whole);
  }
}

// A damaged piece whose name cannot take its new file: the rename fails, every name is as it was.
TEST(RepairPieces, AFailedRenameLeavesTheFolderAsItWas) {
  ScratchFolder folder;
  const int pieces = SplitIntoPieces(folder, kLength, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 2));
  FlipBit(folder / "a.002", 1);
  FlipBit(folder / "a.006", 1);
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  {
    const ImmutableFile stuck(folder / "a.006");
    if (!stuck.IsSet()) {
      GTEST_SKIP() << "this file system has no immutable flag";
    }
    Repair(folder, host);
  }
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kUnwritableTitle), msg::Unwritable("a.006")}}));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Asked to stop while it rebuilds: no message, no temporary left, no piece changed.
TEST(RepairPieces, AStopLeavesNothing) {
  ScratchFolder folder;
  const int pieces = SplitIntoPieces(folder, kLength, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 2));
  fs::remove(folder / "a.002");
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  host.stopAtDone = 11 * kKB + 321 + 5 * kKB;  // the damage found, the rebuild half done
  Repair(folder, host);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_GT(host.lastDone, 11 * kKB + 321);
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Slices rebuilt a stripe at a time, in as little memory as the caller gives: the same bytes.
TEST(RepairPieces, RebuildsInStripesWhateverTheMemory) {
  namespace par2 = Fonctions::par2;
  ScratchFolder folder;
  const int pieces = SplitIntoPieces(folder, kLength, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 3));
  const Contents whole = PiecesOf(folder, pieces);
  fs::remove(folder / "a.001");
  FlipBit(folder / "a.007", 900);
  fs::resize_file(folder / "a.012", 0);
  const std::string where = EnginePath(folder.path()) + "/";
  const std::vector<par2::RecoverySet> sets =
      par2::AssembleSets(par2::ReadRecoveryFiles(par2::RecoveryFilePaths(where, "a")));
  ASSERT_EQ(sets.size(), 1U);
  const par2::RecoverySet& set = sets.front();
  for (const std::size_t memory : {std::size_t{100}, std::size_t{1000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(memory);
    par2::Damage damage;
    ASSERT_FALSE(par2::FindDamage(set, where, damage, [](std::uint64_t) { return true; }));
    ASSERT_EQ(damage.slices.size(), 3U);
    const std::optional<par2::Solution> solution = par2::Solve(set, damage.slices);
    ASSERT_TRUE(solution);
    std::vector<std::string> rebuilt(3, std::string(set.sliceSize, '?'));
    std::string unreadable;
    const par2::RebuildResult result = par2::Rebuild(
        set, where, damage, *solution,
        [&](std::size_t m, std::uint64_t offset, const char* data, std::size_t size) {
          rebuilt[m].replace(offset, size, data, size);
          return true;
        },
        [](std::uint64_t) { return true; }, unreadable, memory);
    EXPECT_EQ(result, par2::RebuildResult::kDone);
    std::vector<std::string> names;
    for (const std::size_t f : damage.files) {
      names.push_back(set.files[f].description.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.001", "a.007", "a.012"}));
    for (std::size_t m = 0; m < 3; ++m) {  // one slice a piece: slice m is in file m
      const par2::FileDescription& file = set.files[damage.files[m]].description;
      EXPECT_TRUE(rebuilt[m].substr(0, file.length) == whole.at(file.name)) << file.name;
    }
  }
}

// A split replaces or removes the recovery files this program wrote for its base, damaged ones
// too, and never another program's.
TEST(RepairPieces, TellsItsOwnRecoveryFilesFromOthers) {
  ScratchFolder folder;
  ScratchFolder elsewhere;
  const int pieces = SplitIntoPieces(folder, kLength, 1);
  SplitIntoPieces(elsewhere, kLength, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 2));
  const ShellRun created =
      ShellIn(elsewhere.path(), "par2 create -q -s1032 -c2 -n1 a.par2 a.0[0-9][0-9] 2>&1");
  ASSERT_EQ(created.status, 0) << created.output;
  fs::copy_file(elsewhere / "a.vol0+2.par2", folder / "a.vol0+2.par2");
  fs::copy_file(elsewhere / "a.par2", folder / "b.par2");
  WriteFile(folder / "a.vol7.par2", "not a recovery file");
  FlipBit(folder / "a.vol001+01.par2", 300);
  const std::string where = EnginePath(folder.path()) + "/";
  std::vector<std::string> names;
  for (const std::string& path : Fonctions::par2::MorcelosRecoveryFiles(where, "a")) {
    names.push_back(Fonctions::SplitPath(path, true));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.par2", "a.vol000+01.par2", "a.vol001+01.par2"}));
}

// A disk that fills up: recovery files that do not fit leave no temporary behind, and a repair
// that would not fit is refused before it writes anything.
TEST(RepairPieces, AFullDiskLeavesNothingBehind) {
  SmallDisk disk(512 * kKB);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "no small disk here (mounting needs root)";
  }
  ScratchFolder folder(disk.path() / "set");
  fs::create_directory(folder.path());
  const int pieces = SplitIntoPieces(folder, 100 * kKB, 4);
  ASSERT_TRUE(fs::exists(folder / "a.025"));
  disk.FillUp("other");
  const Contents before = ContentsOf(folder.path());
  EXPECT_FALSE(WriteRecoveryFilesOf(folder, pieces, 5));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);

  fs::remove(disk / "other");
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 5));
  fs::remove(folder / "a.010");
  fs::remove(folder / "a.011");
  disk.FillUp("other");
  const Contents damaged = ContentsOf(folder.path());
  RecordingHost host;
  Repair(folder, host);
  ASSERT_EQ(host.shown.size(), 1U);
  EXPECT_EQ(host.shown.front().title, msg::kNoRoomTitle);
  EXPECT_TRUE(ContentsOf(folder.path()) == damaged);
}

}  // namespace
}  // namespace morcelo_test

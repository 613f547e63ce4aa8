// Joins of sets with this program's recovery files beside them, on real files: the damaged and
// missing pieces rebuilt into the copy while every piece stays as it is, what is refused with
// nothing written, and the faults met on the way (a full disk, a stop).
#include <gtest/gtest.h>

#include <functional>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "small_disk.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
using Fonctions::MessageKind;
constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kLength = 11 * kKB + 321;  // twelve 1 KB pieces, the last of 321 bytes

using Damage = std::function<void(const ScratchFolder&)>;

// a.bin split into 1 KB pieces with `volumes` recovery volumes, and with a list when asked.
void SplitWithRecovery(const ScratchFolder& folder, std::uint32_t volumes, bool list,
                       std::uint64_t length = kLength, std::int32_t sizeKB = 1) {
  WriteFile(folder / "a.bin", PatternBytes(length, 3));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), sizeKB, host, {},
                       list ? Fonctions::ChecksumList::kWrite : Fonctions::ChecksumList::kLeaveOut,
                       {}, volumes);
  ASSERT_EQ(host.shown.size(), 1U);
  ASSERT_EQ(host.shown.front().text, msg::kSplitDone);
}

void Join(const ScratchFolder& folder, Fonctions::Host& host, const std::string& into = {}) {
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host, {}, into);
}

std::vector<Shown> Healed(const std::vector<std::string>& names) {
  return {{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)},
          {std::string(msg::kDoneTitle), msg::PiecesRebuilt(names)}};
}

void Remove(const ScratchFolder& f, const char* name) {
  fs::remove(f / name);
}

void Swap(const ScratchFolder& f, const char* a, const char* b) {
  const std::string first = ReadFile(f / a);
  WriteFile(f / a, ReadFile(f / b));
  WriteFile(f / b, first);
}

// Every kind of damage, up to as many pieces as there are sound recovery slices, with and
// without a list: the copy is the source byte for byte, the folder holds what it held but the
// copy, and the completion is followed by the note naming the pieces rebuilt. Damage that keeps
// every length is seen by no check before the copy: the copy finds it by the slices' MD5s (the
// last piece's slice padded, piece 1's beginning with its header), and the progress of the
// rebuild that follows carries on from the copy's.
TEST(JoinHealing, RebuildsDamagedAndMissingPiecesIntoTheCopy) {
  struct Case {
    const char* name;
    std::uint32_t volumes;
    Damage damage;
    std::vector<std::string> rebuilt;
  };
  const Case cases[] = {
      {"a piece deleted", 1, [](const ScratchFolder& f) { Remove(f, "a.004"); }, {"a.004"}},
      {"a piece cut short",
       1,
       [](const ScratchFolder& f) { fs::resize_file(f / "a.009", 100); },
       {"a.009"}},
      {"a piece made longer",
       1,
       [](const ScratchFolder& f) { fs::resize_file(f / "a.006", 1500); },
       {"a.006"}},
      {"a flipped byte in a piece's data",
       1,
       [](const ScratchFolder& f) { FlipBit(f / "a.003", 9); },
       {"a.003"}},
      {"piece 1 deleted", 1, [](const ScratchFolder& f) { Remove(f, "a.001"); }, {"a.001"}},
      {"piece 1 cut inside its header",
       1,
       [](const ScratchFolder& f) { fs::resize_file(f / "a.001", 3); },
       {"a.001"}},
      {"piece 1's count changed",
       1,
       [](const ScratchFolder& f) { FlipBit(f / "a.001", 6); },
       {"a.001"}},
      {"piece 1 and two others lost",
       3,
       [](const ScratchFolder& f) {
         Remove(f, "a.001");
         Remove(f, "a.002");
         fs::resize_file(f / "a.012", 1);
       },
       {"a.001", "a.002", "a.012"}},
      {"a flipped byte in piece 1's data",
       1,
       [](const ScratchFolder& f) { FlipBit(f / "a.001", 500); },
       {"a.001"}},
      {"the last piece emptied",
       1,
       [](const ScratchFolder& f) { fs::resize_file(f / "a.012", 0); },
       {"a.012"}},
      {"three pieces, three ways",
       3,
       [](const ScratchFolder& f) {
         Remove(f, "a.002");
         fs::resize_file(f / "a.007", 5);
         FlipBit(f / "a.011", 1000);
       },
       {"a.002", "a.007", "a.011"}},
      {"the index lost",
       2,
       [](const ScratchFolder& f) {
         Remove(f, "a.par2");
         Remove(f, "a.010");
       },
       {"a.010"}},
      {"a volume damaged, another cut short, the rest serve",
       4,
       [](const ScratchFolder& f) {
         FlipBit(f / "a.vol000+01.par2", 200);
         fs::resize_file(f / "a.vol002+01.par2", 700);
         Remove(f, "a.005");
         FlipBit(f / "a.008", 3);
       },
       {"a.005", "a.008"}},
      {"the last, padded piece's last byte",
       1,
       [](const ScratchFolder& f) { FlipBit(f / "a.012", 320); },
       {"a.012"}},
      {"piece 1's last byte",
       1,
       [](const ScratchFolder& f) { FlipBit(f / "a.001", 8 + kKB - 1); },
       {"a.001"}},
      {"the first byte of one piece, the last of another",
       2,
       [](const ScratchFolder& f) {
         FlipBit(f / "a.002", 0);
         FlipBit(f / "a.011", kKB - 1);
       },
       {"a.002", "a.011"}},
      {"two pieces of one length swapped",
       2,
       [](const ScratchFolder& f) { Swap(f, "a.004", "a.005"); },
       {"a.004", "a.005"}},
  };
  for (const bool list : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (list ? ", with a list" : ""));
      ScratchFolder folder;
      SplitWithRecovery(folder, c.volumes, list);
      const std::string source = ReadFile(folder / "a.bin");
      c.damage(folder);
      const Contents before = ContentsOf(folder.path());
      RecordingHost host;
      Join(folder, host);
      EXPECT_EQ(host.shown, Healed(c.rebuilt));
      EXPECT_EQ(host.kinds, (std::vector{MessageKind::kDone, MessageKind::kMended}));
      Contents after = ContentsOf(folder.path());
      ASSERT_TRUE(after.count("a_Copie.bin"));
      EXPECT_TRUE(after["a_Copie.bin"] == source);
      after.erase("a_Copie.bin");
      EXPECT_TRUE(after == before);
      EXPECT_FALSE(host.progressWentBack);
    }
  }
}

// The copy in another folder, and pieces large enough that the rebuilt slices do not fit in the
// memory the rebuild allows itself at once: rebuilt a stripe at a time, the same bytes.
TEST(JoinHealing, RebuildsInStripesIntoACopyElsewhere) {
  ScratchFolder folder;
  ScratchFolder elsewhere;
  SplitWithRecovery(folder, 3, true, 50 * kKB * kKB + 17, 12 * 1024);
  const std::string source = ReadFile(folder / "a.bin");
  fs::resize_file(folder / "a.001", 8 + kKB);  // its header kept, its data lost
  FlipBit(folder / "a.002", 6 * kKB * kKB);
  fs::resize_file(folder / "a.005", kKB);
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  Join(folder, host, EnginePath(elsewhere.path()));
  EXPECT_EQ(host.shown, Healed({"a.001", "a.002", "a.005"}));
  const Contents copied = ContentsOf(elsewhere.path());
  ASSERT_EQ(copied.size(), 1U);
  EXPECT_TRUE(copied.at("a_Copie.bin") == source);
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Piece 1's header changed into another valid one (another extension): the header read would
// name the copy after it; the rebuilt piece 1 gives the set's own, and the copy its own name.
TEST(JoinHealing, APieceOneWithAnotherHeaderIsRebuiltWithItsOwn) {
  ScratchFolder folder;
  SplitWithRecovery(folder, 2, false);
  const std::string source = ReadFile(folder / "a.bin");
  FlipBit(folder / "a.001", 0);  // "bin" becomes another extension that a header may hold
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  Join(folder, host);
  EXPECT_EQ(host.shown, Healed({"a.001"}));
  Contents after = ContentsOf(folder.path());
  ASSERT_TRUE(after.count("a_Copie.bin"));
  EXPECT_TRUE(after["a_Copie.bin"] == source);
  after.erase("a_Copie.bin");
  EXPECT_TRUE(after == before) << "no copy under the damaged header's name";
}

// More damaged pieces than sound recovery slices: refused, naming them all and the slices
// there are, and nothing written.
TEST(JoinHealing, RefusesMoreDamageThanSlicesAndWritesNothing) {
  struct Case {
    const char* name;
    std::uint32_t volumes;
    Damage damage;
    std::vector<std::string> damaged;
    std::size_t slices;
  };
  const Case cases[] = {
      {"two pieces damaged, one volume",
       1,
       [](const ScratchFolder& f) {
         Remove(f, "a.002");
         FlipBit(f / "a.009", 5);
       },
       {"a.002", "a.009"},
       1},
      {"one piece lost, its only volume damaged",
       1,
       [](const ScratchFolder& f) {
         Remove(f, "a.005");
         FlipBit(f / "a.vol000+01.par2", 500);
       },
       {"a.005"},
       0},
      {"four pieces, three volumes",
       3,
       [](const ScratchFolder& f) {
         for (const char* name : {"a.001", "a.003", "a.006", "a.012"}) {
           FlipBit(f / name, 100);
         }
       },
       {"a.001", "a.003", "a.006", "a.012"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithRecovery(folder, c.volumes, false);
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Join(folder, host);
    EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kRepairImpossibleTitle),
                                               msg::Unrepairable(c.damaged, c.slices)}}));
    EXPECT_EQ(host.kinds, std::vector{MessageKind::kRefused});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// A whole set with its recovery files joins as any set does: the completion alone.
TEST(JoinHealing, AWholeSetIsJoinedWithoutANote) {
  ScratchFolder folder;
  SplitWithRecovery(folder, 2, true);
  const std::string source = ReadFile(folder / "a.bin");
  RecordingHost host;
  Join(folder, host);
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)}}));
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  EXPECT_FALSE(host.progressWentBack) << "the check before the copy shows none";
}

// Recovery files that Debian's par2 made for the same pieces are another program's: a join
// never relies on them, and refuses or checks the set as it would without them.
TEST(JoinHealing, AnotherProgramsRecoveryFilesAreNotUsed) {
  struct Case {
    const char* name;
    bool list;
    Damage damage;
    Shown shown;
  };
  const Case cases[] = {
      {"a piece deleted",
       false,
       [](const ScratchFolder& f) { Remove(f, "a.004"); },
       {std::string(msg::kMissingPieceTitle), msg::MissingPiece("a.004")}},
      {"a flipped byte, with a list",
       true,
       [](const ScratchFolder& f) { FlipBit(f / "a.007", 9); },
       {std::string(msg::kDamagedTitle), msg::ChecksumMismatches({"a.007"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithRecovery(folder, 0, c.list);
    const ShellRun created =
        ShellIn(folder.path(), "par2 create -q -n3 -s1032 -c3 a.par2 a.00[1-9] a.01[0-9] 2>&1");
    ASSERT_EQ(created.status, 0) << created.output;
    ASSERT_TRUE(fs::exists(folder / "a.par2"));
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Join(folder, host);
    EXPECT_EQ(host.shown, std::vector<Shown>{c.shown});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// Stopped part way through the rebuild: no message, nothing written, nothing left behind.
TEST(JoinHealing, AStopLeavesNothing) {
  struct Case {
    const char* name;
    Damage damage;
    bool midway;  // the stop comes before the progress reaches its end
    std::uint64_t length = kLength;
    std::int32_t sizeKB = 1;
  };
  const Case cases[] = {
      // Progress counts the copy's reading alone, once the damage is found: half of it done.
      {"a piece lost", [](const ScratchFolder& f) { Remove(f, "a.002"); }, true},
      // Found by the copy, which stops there; the stop comes during the copy, whose progress
      // counts what is on the device and may reach its end first, or during the rebuild.
      {"a flipped byte", [](const ScratchFolder& f) { FlipBit(f / "a.002", 9); }, false},
      // Pieces large enough for the rebuild's workers to read them each: the stop reaches them
      // while they read, or as they end.
      {"a piece lost among large ones", [](const ScratchFolder& f) { Remove(f, "a.002"); }, false,
       4 * kKB * kKB, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithRecovery(folder, 2, false, c.length, c.sizeKB);
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    host.stopAtDone = 5 * kKB;
    Join(folder, host);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_GE(host.lastDone, 5 * kKB);
    if (c.midway) {
      EXPECT_LT(host.lastDone, host.lastTotal);
    }
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// A host that fills the copy's disk once the copy has begun, as another program would.
class FillingHost : public RecordingHost {
 public:
  FillingHost(const SmallDisk& disk, std::uint64_t at) : disk_(disk), at_(at) {}
  void ShowProgress(std::uint64_t done, std::uint64_t total) override {
    RecordingHost::ShowProgress(done, total);
    if (done >= at_ && !filled_) {
      filled_ = true;
      disk_.FillUp("other");
    }
  }

 private:
  const SmallDisk& disk_;
  std::uint64_t at_;
  bool filled_ = false;
};

// The copy's disk fills while a join rebuilds into it: "écriture impossible" naming the copy,
// its temporary gone, the pieces and their recovery files as they were.
TEST(JoinHealing, ADiskThatFillsUpDuringTheRebuildLeavesNothing) {
  const SmallDisk disk(8 * kKB * kKB);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  }
  ScratchFolder folder;
  constexpr std::uint64_t kBig = 4 * kKB * kKB;
  SplitWithRecovery(folder, 2, false, kBig, 256);
  Remove(folder, "a.003");
  FlipBit(folder / "a.010", 77);
  const Contents before = ContentsOf(folder.path());
  FillingHost host(disk, kBig / 8);  // the damage found, an eighth of the copy read
  Join(folder, host, EnginePath(disk.path()));
  EXPECT_EQ(
      host.shown,
      (std::vector<Shown>{{std::string(msg::kUnwritableTitle), msg::Unwritable("a_Copie.bin")}}));
  EXPECT_EQ(host.kinds, std::vector{MessageKind::kFailed});
  const Contents there = ContentsOf(disk.path());
  EXPECT_EQ(there.size(), 1U) << "only the file that filled the disk";
  EXPECT_TRUE(there.count("other"));
  EXPECT_TRUE(LeftoversIn(disk.path()).empty());
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

}  // namespace
}  // namespace morcelo_test

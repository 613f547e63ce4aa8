// Sets that carry their checksums, on real files: a split that writes the list BASE.000 with its
// pieces, joins that copy only pieces that match it, a split that never leaves a stale list, and
// files under the list's name that are not lists of Morcelo's, which nothing ever touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#ifndef _WIN32
#include "fifo_trap.h"
#endif
#include "checksum_list.h"
#include "fonctions.h"
#include "messages.h"
#include "naming.h"
#include "recording_host.h"
#ifdef __linux__
#include "small_disk.h"
#endif
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
using Fonctions::ChecksumList;
using Fonctions::MessageKind;
constexpr std::uint64_t kKB = 1024;

const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};

std::string Name(int number) {
  return "a" + Fonctions::PieceSuffix(number);
}

Fonctions::Sha256Digest DigestOf(const std::string& bytes) {
  Fonctions::Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return *sha.Final();
}

void Split(const ScratchFolder& folder, std::int32_t sizeKB, ChecksumList list, RecordingHost& host,
           const Fonctions::CopyOptions& options = {}) {
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), sizeKB, host, options, list);
}

void Join(const ScratchFolder& folder, RecordingHost& host,
          const Fonctions::CopyOptions& options = {}) {
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host, options);
}

// a.bin of `length` bytes split into 1 KB pieces a.001, ... with their list a.000; returns the
// source's bytes.
std::string SplitWithList(const ScratchFolder& folder, std::uint64_t length, std::uint32_t seed) {
  std::string source = PatternBytes(length, seed);
  WriteFile(folder / "a.bin", source);
  RecordingHost host;
  Split(folder, 1, ChecksumList::kWrite, host);
  EXPECT_EQ(host.shown, std::vector<Shown>{kSplitDone});
  return source;
}

const Fonctions::CopyOptions kKernelRoad{};
const Fonctions::CopyOptions kBufferRoad{.bufferSize = 300, .useKernelCopy = false};
using Together = Fonctions::CopyOptions::PiecesTogether;

// A host that keeps every step by which the progress it is shown moves on.
class StepsHost : public RecordingHost {
 public:
  void ShowProgress(std::uint64_t done, std::uint64_t total) override {
    if (done > lastDone) {
      steps.insert(done - lastDone);
    }
    RecordingHost::ShowProgress(done, total);
  }
  std::set<std::uint64_t> steps;
};

// --- The split writes the list ------------------------------------------------------------

// Whatever the road of the copy, and however many pieces, the list holds the checksum of each
// piece file, piece 1's header included, in the text sha256sum reads, named after the source.
TEST(ChecksumSplit, TheListHoldsEveryPieceFilesChecksum) {
  struct Case {
    const char* name;
    std::uint64_t length;
    std::int32_t sizeKB;
    Fonctions::CopyOptions options;
  };
  const Case cases[] = {
      {"one piece", 700, 1, kKernelRoad},
      {"a last piece of one byte", 3 * kKB + 1, 1, kKernelRoad},
      {"many pieces", 40 * kKB + 5, 1, kKernelRoad},
      {"the buffered road", 9 * kKB + 77, 2, kBufferRoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "a.bin", PatternBytes(c.length, 5));
    RecordingHost host;
    Split(folder, c.sizeKB, ChecksumList::kWrite, host, c.options);
    ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
    std::vector<Fonctions::ChecksumEntry> expected;
    for (int n = 1; fs::exists(folder / Name(n)); ++n) {
      expected.push_back({DigestOf(ReadFile(folder / Name(n))), Name(n)});
    }
    EXPECT_EQ(ReadFile(folder / "a.000"), Fonctions::FormatChecksumList(expected));
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// However many workers copy the pieces, the pieces and the list are those one worker writes, at
// the piece sizes people choose and for a source that is no multiple of the piece size.
TEST(ChecksumSplit, WorkersWriteTheFilesOfOne) {
  for (const std::int32_t sizeKB : {300, 700, 1400, 2800}) {
    SCOPED_TRACE(sizeKB);
    const std::string source = PatternBytes(5 * sizeKB * kKB + 1234, 12);
    Contents byOne;
    for (const unsigned workers : {1u, 3u, 8u}) {
      SCOPED_TRACE(workers);
      ScratchFolder folder;
      WriteFile(folder / "a.bin", source);
      RecordingHost host;
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), sizeKB, host, {.workers = workers},
                           ChecksumList::kWrite);
      ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
      EXPECT_EQ(host.lastDone, source.size());
      EXPECT_FALSE(host.progressWentBack);
      const Contents written = ContentsOf(folder.path());
      ASSERT_EQ(written.size(), 8u);  // the source, six pieces and the list
      if (workers == 1) {
        byOne = written;
      } else {
        EXPECT_TRUE(written == byOne);
      }
    }
  }
}

// Where the progress a split shows is the bytes it copied, nothing on the way to a device: a
// small tmpfs on Linux, any folder where the system tells nothing of the device's progress. Each
// run a folder of its own there, emptied once the run is over.
class InMemory {
 public:
  bool Usable() const {
#ifdef __linux__
    return disk_.Mounted();
#else
    return true;
#endif
  }
  ScratchFolder Run(const std::string& name) const {
    fs::create_directory(root_ / name);
    return ScratchFolder(root_ / name);
  }
  void Empty() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
      fs::remove_all(entry.path());
    }
  }

 private:
#ifdef __linux__
  SmallDisk disk_{std::uint64_t{128} << 20};
  fs::path root_ = disk_.path();
#else
  ScratchFolder folder_;
  fs::path root_ = folder_.path();
#endif
};

// Pieces of one length copied several at a time and hashed together: the pieces and the list are
// byte for byte those of one worker copying one piece at a time, at the piece sizes people choose,
// at one that puts the pieces off the source's page boundaries, with a source that is or is not a
// multiple of the piece size, and with rounds that end within a page.
TEST(ChecksumSplit, PiecesCopiedTogetherAreThoseOfOnePieceAtATime) {
  const InMemory memory;
  if (!memory.Usable()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  struct Case {
    std::int32_t sizeKB;
    std::uint64_t pieces;  // whole ones
    std::uint64_t rest;    // bytes after them
    std::size_t laneChunk;
  };
  const Case cases[] = {
      {300, 40, 1234, 32 * kKB}, {700, 30, 0, 16 * kKB}, {1400, 26, 77, 64 * kKB},
      {2800, 18, 5, 32 * kKB},   {301, 40, 999, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeKB);
    const std::uint64_t pieceSize = static_cast<std::uint64_t>(c.sizeKB) * kKB;
    const std::string source = PatternBytes(c.pieces * pieceSize + c.rest, 21);
    Contents alone;
    {
      const ScratchFolder folder = memory.Run("alone");
      WriteFile(folder / "a.bin", source);
      RecordingHost host;
      Split(folder, c.sizeKB, ChecksumList::kWrite, host,
            {.workers = 1, .piecesTogether = Together::kNever});
      ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
      alone = ContentsOf(folder.path());
    }
    ASSERT_EQ(alone.size(), c.pieces + (c.rest > 0 ? 1 : 0) + 2);  // the source and the list
    memory.Empty();
    for (const unsigned workers : {1u, 2u, 3u}) {
      SCOPED_TRACE(workers);
      const ScratchFolder folder = memory.Run("together");
      WriteFile(folder / "a.bin", source);
      StepsHost host;
      Split(folder, c.sizeKB, ChecksumList::kWrite, host,
            {.workers = workers, .piecesTogether = Together::kAlways, .laneChunk = c.laneChunk});
      ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
      EXPECT_EQ(host.lastDone, source.size());
      EXPECT_FALSE(host.progressWentBack);
      EXPECT_TRUE(ContentsOf(folder.path()) == alone);
      EXPECT_TRUE(folder.Leftovers().empty());
      if (workers == 1) {
        // The first batch took the most pieces a worker takes at once, and they reached the
        // file system's pages together at its last round.
        EXPECT_TRUE(host.steps.contains(16 * pieceSize));
      }
      memory.Empty();
    }
  }
}

// A host asked whether to stop that says so from its n-th answer on, as a window whose close
// button is pressed between two chunks.
class StopAtQuestion : public RecordingHost {
 public:
  bool StopRequested() override {
    stop = stop || ++questions >= stopAt;
    return RecordingHost::StopRequested();
  }
  std::uint64_t stopAt = UINT64_MAX;
  std::uint64_t questions = 0;
};

// A stop asked while pieces are copied together, before piece 1, within the first batch or a
// later one, or while other workers are within theirs: no message, no temporary, the earlier set
// and its list as they were. The chunks are tiny, so that the workers are still copying when the
// stop comes.
TEST(ChecksumSplit, AStopAmongPiecesCopiedTogetherLeavesTheEarlierSet) {
  const InMemory memory;
  if (!memory.Usable()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  struct Case {
    unsigned workers;
    std::uint64_t atQuestion;
    std::uint64_t atBytes;  // or once this many bytes are copied
  };
  // One worker asks at each piece it begins and after each chunk: piece 1 takes 257 questions,
  // then a batch of 16 pieces 16 and 256 more.
  const Case cases[] = {
      {1, 1, UINT64_MAX}, {1, 400, UINT64_MAX}, {1, 5000, UINT64_MAX}, {3, UINT64_MAX, 300 * kKB}};
  const std::string source = PatternBytes(1024 * kKB + 100, 22);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.atQuestion) + "th question, " + std::to_string(c.atBytes) +
                 " bytes, " + std::to_string(c.workers) + " workers");
    const ScratchFolder folder = memory.Run("stop");
    WriteFile(folder / "a.bin", PatternBytes(5 * kKB, 23));
    {
      RecordingHost first;
      Split(folder, 2, ChecksumList::kWrite, first);
      ASSERT_EQ(first.shown, std::vector<Shown>{kSplitDone});
    }
    WriteFile(folder / "a.bin", source);
    const Contents before = ContentsOf(folder.path());
    StopAtQuestion host;
    host.stopAt = c.atQuestion;
    host.stopAtDone = c.atBytes;
    Split(folder, 2, ChecksumList::kWrite, host,
          {.bufferSize = 8,
           .workers = c.workers,
           .piecesTogether = Together::kAlways,
           .laneChunk = 8});
    EXPECT_TRUE(host.shown.empty());
    EXPECT_TRUE(host.stop);
    EXPECT_LT(host.lastDone, source.size());
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_TRUE(folder.Leftovers().empty());
    memory.Empty();
  }
}

// A source rewritten while it is split: whatever the pieces got, the list describes them, on
// every road, so that the set checks against its own list. (Windows lets no other program write
// to a file the engine reads.)
#ifndef _WIN32
TEST(ChecksumSplit, AListDescribesItsPiecesWhileTheSourceIsRewritten) {
  const Fonctions::CopyOptions together{
      .workers = 1, .piecesTogether = Together::kAlways, .laneChunk = 4 * kKB};
  for (const auto& [road, options] :
       {std::pair{"kernel copy", kKernelRoad}, std::pair{"buffered copy", kBufferRoad},
        std::pair{"pieces copied together", together}}) {
    SCOPED_TRACE(road);
    ScratchFolder folder;
    WriteFile(folder / "a.bin", PatternBytes(600 * kKB, 8));
    for (int round = 0; round < 20; ++round) {
      RecordingHost host;
      {
        const ByteFlipper flipper(folder / "a.bin", 300 * kKB + 17);
        Fonctions::SplitFile(EnginePath(folder / "a.bin"), 64, host, options, ChecksumList::kWrite);
      }
      ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone}) << round;
      std::vector<Fonctions::ChecksumEntry> pieces;
      for (int n = 1; n <= 10; ++n) {
        pieces.push_back({DigestOf(ReadFile(folder / Name(n))), Name(n)});
      }
      ASSERT_EQ(ReadFile(folder / "a.000"), Fonctions::FormatChecksumList(pieces)) << round;
    }
  }
}
#endif

// --- Joins check every piece -----------------------------------------------------------------

// Pieces with the right lengths and the wrong bytes, as transfers and mix-ups give them: the
// join names every one that does not match, in one message, and puts no copy in place; an
// earlier copy stays, and nothing hidden is left when the message shows.
TEST(ChecksumJoin, EveryPieceThatDoesNotMatchIsNamedAndNoCopyIsPutInPlace) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> damage;
    std::vector<std::string> named;
  };
  const auto flip = [](int piece, std::size_t at) {
    return [=](const ScratchFolder& f) { FlipBit(f / Name(piece), at); };
  };
  const Case cases[] = {
      {"a flipped byte in a middle piece", flip(4, 500), {"a.004"}},
      {"a flipped byte in piece 1's data", flip(1, 8), {"a.001"}},
      {"a flipped byte at the end of the last piece", flip(12, 299), {"a.012"}},
      {"a piece of an older split of the same name",
       [](const ScratchFolder& f) {
         const std::string older = ReadFile(f / "a.006");
         WriteFile(f / "a.bin", PatternBytes(11 * kKB + 300, 99));
         RecordingHost host;
         Split(f, 1, ChecksumList::kWrite, host);
         WriteFile(f / "a.006", older);
       },
       {"a.006"}},
      {"two pieces of the same size swapped",
       [](const ScratchFolder& f) {
         fs::rename(f / "a.003", f / "swap");
         fs::rename(f / "a.009", f / "a.003");
         fs::rename(f / "swap", f / "a.009");
       },
       {"a.003", "a.009"}},
      {"every piece",
       [](const ScratchFolder& f) {
         for (int n = 1; n <= 12; ++n) {
           FlipBit(f / Name(n), n == 1 ? 100 : 5);
         }
       },
       {"a.001", "a.002", "a.003", "a.004", "a.005", "a.006", "a.007", "a.008", "a.009", "a.010",
        "a.011", "a.012"}},
  };
  for (const auto& [road, options] :
       {std::pair{"kernel copy", kKernelRoad}, std::pair{"buffered copy", kBufferRoad}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + road);
      ScratchFolder folder;
      SplitWithList(folder, 11 * kKB + 300, 1);
      c.damage(folder);
      WriteFile(folder / "a_Copie.bin", "earlier copy");
      const Contents before = ContentsOf(folder.path());
      RecordingHost host;
      std::vector<std::string> hiddenAtMessage{"not called"};
      host.onMessage = [&] { hiddenAtMessage = folder.Leftovers(); };
      Join(folder, host, options);
      EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kDamagedTitle),
                                                 msg::ChecksumMismatches(c.named)}}));
      EXPECT_EQ(host.kinds, std::vector{MessageKind::kFailed});
      EXPECT_EQ(hiddenAtMessage, std::vector<std::string>{});
      EXPECT_TRUE(ContentsOf(folder.path()) == before);
    }
  }
}

// A piece found bad while the copy goes on ends the copy there: the rest is only checked.
TEST(ChecksumJoin, ABadPieceEndsTheCopyEarly) {
  ScratchFolder folder;
  SplitWithList(folder, 200 * kKB, 2);
  FlipBit(folder / "a.001", 20);
  RecordingHost host;
  // Time for the workers to have piece 1's checksum before the copy of piece 3 starts.
  host.onTurn = [](RecordingHost& h) {
    if (h.turns == 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  };
  Join(folder, host);
  EXPECT_EQ(
      host.shown,
      (std::vector<Shown>{{std::string(msg::kDamagedTitle), msg::ChecksumMismatches({"a.001"})}}));
  EXPECT_LT(host.lastDone, 10 * kKB) << "copied up to the end";
  EXPECT_FALSE(fs::exists(folder / "a_Copie.bin"));
}

TEST(ChecksumJoin, MoreThanTenNamedAsTenAndTheRest) {
  ScratchFolder folder;
  SplitWithList(folder, 14 * kKB, 3);
  for (int n = 2; n <= 14; ++n) {
    FlipBit(folder / Name(n), 1);
  }
  RecordingHost host;
  Join(folder, host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text,
            " les morceaux a.002, a.003, a.004, a.005, a.006, a.007, a.008, a.009, a.010, a.011"
            " et 3 autres ne correspondent pas à leur somme de contrôle, veuillez les copier à "
            "nouveau");
}

TEST(ChecksumJoin, ASetThatMatchesItsListJoinsOnBothRoads) {
  for (const auto& [road, options] :
       {std::pair{"kernel copy", kKernelRoad}, std::pair{"buffered copy", kBufferRoad}}) {
    SCOPED_TRACE(road);
    ScratchFolder folder;
    const std::string source = SplitWithList(folder, 30 * kKB + 3, 4);
    const std::string list = ReadFile(folder / "a.000");
    RecordingHost host;
    Join(folder, host, options);
    EXPECT_EQ(host.shown, std::vector<Shown>{kJoinDone});
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
    EXPECT_EQ(ReadFile(folder / "a.000"), list);
    EXPECT_FALSE(host.progressWentBack);
    EXPECT_EQ(host.lastDone, host.lastTotal);
  }
}

// A piece rewritten while it is joined: a join that says it is done put in place the set's very
// bytes, and one that fails left no copy; never a copy that differs from what the list describes.
TEST(ChecksumJoin, APieceRewrittenDuringTheJoinNeverGivesAWrongCopy) {
  for (const auto& [road, options] :
       {std::pair{"kernel copy", kKernelRoad}, std::pair{"buffered copy", kBufferRoad}}) {
    SCOPED_TRACE(road);
    ScratchFolder folder;
    const std::string source = PatternBytes(640 * kKB + 5, 9);
    WriteFile(folder / "a.bin", source);
    RecordingHost split;
    Split(folder, 128, ChecksumList::kWrite, split);
    ASSERT_EQ(split.shown, std::vector<Shown>{kSplitDone});
    fs::remove(folder / "a.bin");
    for (int round = 0; round < 40; ++round) {
      RecordingHost host;
      {
        const ByteFlipper flipper(folder / Name(2), 64 * kKB + 3);
        Join(folder, host, options);
      }
      ASSERT_EQ(host.shown.size(), 1u) << round;
      if (host.kinds[0] == MessageKind::kDone) {
        ASSERT_TRUE(ReadFile(folder / "a_Copie.bin") == source) << round;
        fs::remove(folder / "a_Copie.bin");
      } else {
        EXPECT_FALSE(fs::exists(folder / "a_Copie.bin")) << round;
      }
    }
  }
}

// A list of Morcelo's beside the set that describes other pieces: refused before anything is
// written, as its own case.
TEST(ChecksumJoin, AListThatDoesNotDescribeTheSetIsRefused) {
  const std::string marker = "# Morcelo : sommes de contrôle SHA-256 des morceaux de a.bin\n";
  const std::string hex(64, 'a');
  struct Case {
    const char* name;
    std::function<std::string(const std::string& list)> list;
  };
  const Case cases[] = {
      {"one piece fewer",
       [](const std::string& list) {
         return list.substr(0, list.rfind("\n", list.size() - 2) + 1);
       }},
      {"one piece more", [&](const std::string& list) { return list + hex + "  a.004\n"; }},
      {"1.0.0's list, another set's names",
       [&](const std::string& list) {
         std::string other = list;
         for (std::size_t at = other.find("  a."); at != std::string::npos;
              at = other.find("  a.", at + 1)) {
           other[at + 2] = 'b';
         }
         return marker + other;
       }},
      {"1.0.0's list, the pieces in another order",
       [&](const std::string&) {
         return marker + hex + "  a.002\n" + hex + "  a.001\n" + hex + "  a.003\n";
       }},
      {"1.0.0's list, a line it cannot read",
       [&](const std::string& list) { return marker + list + "not a line\n"; }},
      {"1.0.0's marker alone", [&](const std::string&) { return marker; }},
      {"1.0.0's list, longer than any list",
       [&](const std::string& list) { return marker + list + std::string(2 << 20, '#') + "\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitWithList(folder, 2 * kKB + 10, 5);
    WriteFile(folder / "a.000", c.list(ReadFile(folder / "a.000")));
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Join(folder, host);
    EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kChecksumListTitle),
                                               msg::ChecksumListOfAnotherSet("a.000")}}));
    EXPECT_EQ(host.kinds, std::vector{MessageKind::kRefused});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// A list that version 1.0.0 wrote, its marker line first: a join still checks every piece with
// it, and a split without a list removes it with the earlier pieces.
TEST(ChecksumJoin, AListOfVersion100StillChecksTheSet) {
  ScratchFolder folder;
  const std::string source = SplitWithList(folder, 3 * kKB + 10, 11);
  WriteFile(folder / "a.000", "# Morcelo : sommes de contrôle SHA-256 des morceaux de a.bin\n" +
                                  ReadFile(folder / "a.000"));
  RecordingHost whole;
  Join(folder, whole);
  EXPECT_EQ(whole.shown, std::vector<Shown>{kJoinDone});
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);

  morcelo_test::FlipBit(folder / "a.003", 5);
  RecordingHost damaged;
  Join(folder, damaged);
  EXPECT_EQ(
      damaged.shown,
      (std::vector<Shown>{{std::string(msg::kDamagedTitle), msg::ChecksumMismatches({"a.003"})}}));

  RecordingHost split;
  Split(folder, 4, ChecksumList::kLeaveOut, split);
  // One piece now: the earlier ones beyond it stay, and are named.
  EXPECT_EQ(split.shown,
            (std::vector<Shown>{
                kSplitDone, {std::string(msg::kDoneTitle), msg::StalePieces("a.002", "a.004")}}));
  EXPECT_FALSE(fs::exists(folder / "a.000"));
}

// --- Files under the list's name that are not lists -------------------------------------------

// What a user may keep under the name BASE.000: a join ignores it, a split without a list
// leaves it as it is, and a split asked for a list stops before it writes anything.
TEST(ForeignListName, IsNeverReadAsAListReplacedOrRemoved) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"notes", [](const fs::path& p) { WriteFile(p, "my notes about a.bin\n"); }},
      {"an empty file", [](const fs::path& p) { WriteFile(p, ""); }},
      {"a list of other files",
       [](const fs::path& p) { WriteFile(p, std::string(64, '0') + "  notes.txt\n"); }},
      {"a list of another set's pieces",
       [](const fs::path& p) {
         WriteFile(p, std::string(64, '0') + "  b.001\n" + std::string(64, '1') + "  b.002\n");
       }},
      {"the pieces' list with a comment",
       [](const fs::path& p) {
         WriteFile(p,
                   std::string(64, '0') + "  a.001\n# mine\n" + std::string(64, '1') + "  a.002\n");
       }},
      {"the pieces' list from piece 2 on",
       [](const fs::path& p) { WriteFile(p, std::string(64, '0') + "  a.002\n"); }},
      {"the marker cut short", [](const fs::path& p) { WriteFile(p, "# Morcelo : sommes de"); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string source = PatternBytes(3 * kKB, 6);
    WriteFile(folder / "a.bin", source);
    c.make(folder / "a.000");
    const std::string untouched = ContentsOf(folder.path())["a.000"];
    RecordingHost first;
    Split(folder, 1, ChecksumList::kLeaveOut, first);
    EXPECT_EQ(first.shown, std::vector<Shown>{kSplitDone});
    EXPECT_EQ(ContentsOf(folder.path())["a.000"], untouched);

    const Contents before = ContentsOf(folder.path());
    RecordingHost refused;
    Split(folder, 2, ChecksumList::kWrite, refused);
    EXPECT_EQ(refused.shown, (std::vector<Shown>{{std::string(msg::kChecksumListTitle),
                                                  msg::NotAChecksumList("a.000")}}));
    EXPECT_EQ(refused.kinds, std::vector{MessageKind::kRefused});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);

    RecordingHost join;
    Join(folder, join);
    EXPECT_EQ(join.shown, std::vector<Shown>{kJoinDone});
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
    Contents after = ContentsOf(folder.path());
    after.erase("a_Copie.bin");
    EXPECT_TRUE(after == before);
  }
}

#ifndef _WIN32
// A FIFO under the list's name is not waited on: it is no list.
TEST(ForeignListName, AFifoIsNotOpened) {
  ScratchFolder folder;
  const std::string source = PatternBytes(2 * kKB, 7);
  WriteFile(folder / "a.bin", source);
  const FifoTrap fifo(folder / "a.000");
  RecordingHost host;
  Split(folder, 1, ChecksumList::kLeaveOut, host);
  Join(folder, host);
  Split(folder, 1, ChecksumList::kWrite, host);
  EXPECT_EQ(
      host.shown,
      (std::vector<Shown>{kSplitDone,
                          kJoinDone,
                          {std::string(msg::kChecksumListTitle), msg::NotAChecksumList("a.000")}}));
  EXPECT_FALSE(fifo.Sprung());
}
#endif

// --- No stale list ------------------------------------------------------------------------

// An earlier list of Morcelo's goes with the earlier set: removed by a split without a list,
// replaced by one with a list, all or nothing with the pieces.
TEST(StaleList, GoesWithTheEarlierSet) {
  for (const bool withList : {false, true}) {
    SCOPED_TRACE(withList ? "--controle" : "no list");
    ScratchFolder folder;
    SplitWithList(folder, 5 * kKB, 8);
    const std::string source = PatternBytes(4 * kKB + 1, 9);
    WriteFile(folder / "a.bin", source);
    RecordingHost host;
    Split(folder, 2, withList ? ChecksumList::kWrite : ChecksumList::kLeaveOut, host);
    // The earlier pieces beyond the new count stay, and are said.
    const Shown stale{"Message ...",
                      " les fichiers a.004 à a.005 d'un découpage plus ancien sont restés dans "
                      "ce dossier"};
    EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, stale}));
    EXPECT_EQ(fs::exists(folder / "a.000"), withList);
    if (withList) {
      EXPECT_EQ(Fonctions::ReadChecksumList(ReadFile(folder / "a.000"), "a", 3).reading,
                Fonctions::ChecksumListReading::kThisSet);
    }
    EXPECT_TRUE(folder.Leftovers().empty());
    RecordingHost join;
    Join(folder, join);
    EXPECT_EQ(join.shown, std::vector<Shown>{kJoinDone});
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  }
}

#ifndef _WIN32
// A rename refused for real in the middle of the step, or on the list itself: the earlier set
// and its list stay byte for byte, with or without a new list.
TEST(StaleList, AFailureInTheStepKeepsTheEarlierList) {
  for (const char* blocked : {"a.003", "a.000"}) {
    for (const bool withList : {false, true}) {
      SCOPED_TRACE(std::string(blocked) + (withList ? ", --controle" : ", no list"));
      ScratchFolder folder;
      SplitWithList(folder, 5 * kKB, 10);
      WriteFile(folder / "a.bin", PatternBytes(6 * kKB, 11));
      const Contents before = ContentsOf(folder.path());
      RecordingHost host;
      {
        const ImmutableFile immutable(folder / blocked);
        if (!immutable.IsSet()) {
          GTEST_SKIP() << "no immutable flag here";
        }
        Split(folder, 1, withList ? ChecksumList::kWrite : ChecksumList::kLeaveOut, host);
      }
      EXPECT_EQ(
          host.shown,
          (std::vector<Shown>{{std::string(msg::kUnwritableTitle), msg::Unwritable(blocked)}}));
      EXPECT_TRUE(ContentsOf(folder.path()) == before);
    }
  }
}
#endif

// Splitting the list itself: a split without a list leaves it (it is the source), one with a
// list refuses, as for any piece name that is the source.
TEST(StaleList, TheSourceIsNeverRemoved) {
  ScratchFolder folder;
  SplitWithList(folder, 3 * kKB, 12);
  fs::rename(folder / "a.bin", folder / "keep.bin");
  const std::string list = ReadFile(folder / "a.000");
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.000"), 1, host, {}, ChecksumList::kWrite);
  Fonctions::SplitFile(EnginePath(folder / "a.000"), 1, host, {}, ChecksumList::kLeaveOut);
  EXPECT_EQ(
      host.shown,
      (std::vector<Shown>{{std::string(msg::kPieceIsSourceTitle), std::string(msg::kPieceIsSource)},
                          kSplitDone,
                          {"Message ...",
                           " les fichiers a.002 à a.003 d'un découpage plus ancien sont restés "
                           "dans ce dossier"}}));
  EXPECT_EQ(ReadFile(folder / "a.000"), list);
}

}  // namespace
}  // namespace morcelo_test

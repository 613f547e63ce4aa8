// Sets that carry their checksums, on real files: a split that writes the list BASE.000 with its
// pieces, joins that copy only pieces that match it, a split that never leaves a stale list, and
// files under the list's name that are not lists of Morcelo's, which nothing ever touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#ifndef _WIN32
#include "fifo_trap.h"
#endif
#include "checksum_list.h"
#include "fonctions.h"
#include "messages.h"
#include "naming.h"
#include "recording_host.h"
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
    EXPECT_EQ(ReadFile(folder / "a.000"), Fonctions::FormatChecksumList("a.bin", expected));
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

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
      {"another set's names",
       [](const std::string& list) {
         std::string other = list;
         for (std::size_t at = other.find("  a."); at != std::string::npos;
              at = other.find("  a.", at + 1)) {
           other[at + 2] = 'b';
         }
         return other;
       }},
      {"the pieces in another order",
       [&](const std::string&) {
         return marker + hex + "  a.002\n" + hex + "  a.001\n" + hex + "  a.003\n";
       }},
      {"a line it cannot read", [&](const std::string& list) { return list + "not a line\n"; }},
      {"only the marker", [&](const std::string&) { return marker; }},
      {"longer than any list",
       [&](const std::string& list) { return list + std::string(2 << 20, '#') + "\n"; }},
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
      {"a list of another program",
       [](const fs::path& p) { WriteFile(p, std::string(64, '0') + "  a.001\n"); }},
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
      EXPECT_EQ(Fonctions::ReadChecksumList(ReadFile(folder / "a.000"), {"a.001", "a.002", "a.003"})
                    .reading,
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

// The check of a set on real files: one message per piece to fetch again, in piece order, then
// the line that sums the set up; nothing written, nothing recovered, every piece judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "file_io.h"
#include "fonctions.h"
#include "messages.h"
#include "naming.h"
#include "recording_host.h"
#include "replacement_journal.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
using Fonctions::ChecksumList;
using Fonctions::MessageKind;
constexpr std::uint64_t kKB = 1024;

// a.bin of `length` bytes cut into 1 KB pieces, with their list when asked.
void SplitSet(const ScratchFolder& folder, std::uint64_t length, ChecksumList list) {
  WriteFile(folder / "a.bin", PatternBytes(length, 21));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host, {}, list);
  ASSERT_EQ(host.shown.size(), 1u);
  ASSERT_EQ(host.kinds.front(), MessageKind::kDone);
}

Shown Missing(const std::string& name) {
  return {std::string(msg::kMissingPieceTitle), msg::MissingPiece(name)};
}
Shown Unreadable(const std::string& name) {
  return {std::string(msg::kUnreadableTitle), msg::Unreadable(name)};
}
Shown WrongLength(const std::string& name) {
  return {std::string(msg::kDamagedTitle), msg::WrongLengths({name})};
}
Shown Mismatch(const std::string& name) {
  return {std::string(msg::kDamagedTitle), msg::ChecksumMismatches({name})};
}
Shown Complete(std::size_t count, bool checksummed) {
  return {std::string(msg::kDoneTitle), msg::SetComplete(count, checksummed)};
}
Shown Incomplete(std::size_t bad, std::size_t count) {
  return {std::string(msg::kIncompleteTitle), msg::SetIncomplete(bad, count)};
}
Shown Stale(const std::string& first, const std::string& last) {
  return {std::string(msg::kDoneTitle), msg::StalePieces(first, last)};
}

struct Case {
  const char* name;
  std::uint64_t length;
  ChecksumList list;
  std::function<void(const ScratchFolder&)> damage;
  std::vector<Shown> shown;
};

// Every piece to fetch again gets its line, whatever else is wrong with the set; the last line
// counts them. The folder is the same byte for byte afterwards.
TEST(VerifyPieces, NamesEveryBadPieceThenSumsUp) {
  const auto none = [](const ScratchFolder&) {};
  const Case cases[] = {
      {"whole, with a list", 10 * kKB + 5, ChecksumList::kWrite, none, {Complete(11, true)}},
      {"whole, without a list", 10 * kKB + 5, ChecksumList::kLeaveOut, none, {Complete(11, false)}},
      {"one piece, with a list", 100, ChecksumList::kWrite, none, {Complete(1, true)}},
      {"a flipped byte",
       6 * kKB,
       ChecksumList::kWrite,
       [](const ScratchFolder& f) { FlipBit(f / "a.003", 77); },
       {Mismatch("a.003"), Incomplete(1, 6)}},
      {"a flipped byte without a list goes unseen",
       6 * kKB,
       ChecksumList::kLeaveOut,
       [](const ScratchFolder& f) { FlipBit(f / "a.003", 77); },
       {Complete(6, false)}},
      {"a missing piece",
       6 * kKB,
       ChecksumList::kLeaveOut,
       [](const ScratchFolder& f) { fs::remove(f / "a.002"); },
       {Missing("a.002"), Incomplete(1, 6)}},
      {"the last piece missing: the others keep their length",
       5 * kKB + 9,
       ChecksumList::kWrite,
       [](const ScratchFolder& f) { fs::remove(f / "a.006"); },
       {Missing("a.006"), Incomplete(1, 6)}},
      {"missing, cut short, flipped, a folder, swapped",
       12 * kKB + 1,
       ChecksumList::kWrite,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.002");
         fs::resize_file(f / "a.004", 1000);
         FlipBit(f / "a.001", 9);
         fs::remove(f / "a.007");
         fs::create_directory(f / "a.007");
         fs::rename(f / "a.009", f / "swap");
         fs::rename(f / "a.011", f / "a.009");
         fs::rename(f / "swap", f / "a.011");
       },
       {Mismatch("a.001"), Missing("a.002"), WrongLength("a.004"), Unreadable("a.007"),
        Mismatch("a.009"), Mismatch("a.011"), Incomplete(6, 13)}},
      {"every piece missing but the first",
       3 * kKB,
       ChecksumList::kWrite,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.002");
         fs::remove(f / "a.003");
       },
       {Missing("a.002"), Missing("a.003"), Incomplete(2, 3)}},
      {"files of an earlier, longer set beyond the count",
       6 * kKB,
       ChecksumList::kWrite,
       [](const ScratchFolder& f) {
         for (const char* name : {"a.007", "a.008", "a.009", "a.011"}) {
           WriteFile(f / name, "earlier");
         }
       },
       {Complete(6, true), Stale("a.007", "a.009")}},
      {"one file beyond the count of a set to fetch again",
       6 * kKB,
       ChecksumList::kLeaveOut,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.002");
         WriteFile(f / "a.007", "earlier");
       },
       {Missing("a.002"), Incomplete(1, 6), Stale("a.007", "a.007")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitSet(folder, c.length, c.list);
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Fonctions::VerifyPieces(EnginePath(folder / "a.001"), host);
    EXPECT_EQ(host.shown, c.shown);
    const bool whole = std::none_of(c.shown.begin(), c.shown.end(), [](const Shown& shown) {
      return shown.title == msg::kIncompleteTitle;
    });
    EXPECT_EQ(std::count(host.kinds.begin(), host.kinds.end(), MessageKind::kFailed) == 0, whole);
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_FALSE(host.progressWentBack);
  }
}

// What stops a check before it judges any piece is its only message.
TEST(VerifyPieces, RefusalsAreTheOnlyMessage) {
  struct Refusal {
    const char* name;
    std::function<void(const ScratchFolder&)> make;
    Shown shown;
  };
  const Refusal cases[] = {
      {"no piece 1", [](const ScratchFolder&) {}, Unreadable("a.001")},
      {"no header",
       [](const ScratchFolder& f) { WriteFile(f / "a.001", "not a header"); },
       {std::string(msg::kBadHeaderTitle), std::string(msg::kBadHeader)}},
      // A forged or damaged count: no split writes 000, so it is never "complete: 0 pieces".
      {"a count of 000",
       [](const ScratchFolder& f) {
         SplitSet(f, 3 * kKB, ChecksumList::kLeaveOut);
         std::string first = ReadFile(f / "a.001");
         first.replace(5, 3, "000");
         WriteFile(f / "a.001", first);
       },
       {std::string(msg::kBadHeaderTitle), std::string(msg::kBadHeader)}},
      {"a list of another set",
       [](const ScratchFolder& f) {
         SplitSet(f, 3 * kKB, ChecksumList::kWrite);
         WriteFile(f / "a.000", ReadFile(f / "a.000") + std::string(64, '0') + "  a.004\n");
       },
       {std::string(msg::kChecksumListTitle), msg::ChecksumListOfAnotherSet("a.000")}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    c.make(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Fonctions::VerifyPieces(EnginePath(folder / "a.001"), host);
    EXPECT_EQ(host.shown, std::vector<Shown>{c.shown});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

// What a dead command left in the folder (its journal, a temporary, a piece moved aside) stays
// as it is: the check only reads, and the next command that writes there recovers it.
TEST(VerifyPieces, RecoversNothing) {
  ScratchFolder folder;
  SplitSet(folder, 3 * kKB, ChecksumList::kWrite);
  const std::string backup = ".morcelo-00000000000000b1.bak";
  fs::rename(folder / "a.002", folder / backup);
  WriteFile(folder / ".morcelo-00000000000000a1.tmp", "new piece two");
  WriteFile(folder / ".morcelo-00000000000000c1.journal",
            Fonctions::FormatJournal({{"a.002", backup, Fonctions::io::FileNumber{1}}}));
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  Fonctions::VerifyPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{Missing("a.002"), Incomplete(1, 3)}));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Checks share a folder; a command that writes does not share it with a check.
TEST(VerifyPieces, SharesTheFolderOnlyWithChecks) {
  ScratchFolder folder;
  SplitSet(folder, 3 * kKB, ChecksumList::kWrite);
  const Shown busy{std::string(msg::kBusyTitle), std::string(msg::kBusy)};
  RecordingHost split;
  RecordingHost inner;
  split.onTurn = [&](RecordingHost& h) {
    if (h.turns == 2) {
      Fonctions::VerifyPieces(EnginePath(folder / "a.001"), inner);
    }
  };
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, split, {}, ChecksumList::kWrite);
  EXPECT_EQ(inner.shown, std::vector<Shown>{busy});

#ifndef _WIN32
  // Held by a check (another process's, or this one's), the folder takes no split, but a
  // second check.
  const Fonctions::io::FolderLock reading =
      Fonctions::io::FolderLock::TakeToRead(EnginePath(folder.path()) + Fonctions::kSeparator);
  ASSERT_EQ(reading.state(), Fonctions::io::FolderLock::State::kHeld);
  RecordingHost refused;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, refused, {}, ChecksumList::kWrite);
  EXPECT_EQ(refused.shown, std::vector<Shown>{busy});
  RecordingHost check;
  Fonctions::VerifyPieces(EnginePath(folder / "a.001"), check);
  EXPECT_EQ(check.shown, std::vector<Shown>{Complete(3, true)});
#endif
}

// A stop asked for during the check ends it without a message.
TEST(VerifyPieces, AStopShowsNothing) {
  ScratchFolder folder;
  SplitSet(folder, 40 * kKB, ChecksumList::kWrite);
  RecordingHost host;
  host.stop = true;
  Fonctions::VerifyPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown, std::vector<Shown>{});
}

}  // namespace
}  // namespace morcelo_test

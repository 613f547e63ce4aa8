// Whole sets, on real files: a split or a join puts all its files in place or leaves every
// earlier file as it was; one command at a time in a folder; what a dead command left is undone
// by the next; a join refuses a set whose lengths no split gives; a split writes only names its
// join takes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#endif

#include <chrono>
#include <fstream>
#include <functional>

#include "file_io.h"
#include "file_stamp.h"
#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "replacement_journal.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
using Fonctions::MessageKind;
constexpr std::uint64_t kKB = 1024;

const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};
const Shown kBusy{std::string(msg::kBusyTitle), std::string(msg::kBusy)};

void Split(const ScratchFolder& folder, const std::string& name, std::int32_t sizeKB,
           RecordingHost& host) {
  Fonctions::SplitFile(EnginePath(folder / name), sizeKB, host);
}

void Join(const ScratchFolder& folder, const std::string& name, RecordingHost& host) {
  Fonctions::JoinPieces(EnginePath(folder / name), host);
}

// A set a.001, a.002, ... of 1 KB pieces cut by a split from a new source a.bin of `length`
// bytes; returns the source's bytes.
std::string SplitSet(const ScratchFolder& folder, std::uint64_t length, std::uint32_t seed) {
  const std::string source = PatternBytes(length, seed);
  WriteFile(folder / "a.bin", source);
  RecordingHost host;
  Split(folder, "a.bin", 1, host);
  EXPECT_EQ(host.shown, std::vector<Shown>{kSplitDone});
  return source;
}

// --- All or nothing -----------------------------------------------------------------------

#ifndef _WIN32
Shown Unwritable(const std::string& name) {
  return {std::string(msg::kUnwritableTitle), msg::Unwritable(name)};
}

// A rename refused for real: an immutable final name can be neither linked, moved aside nor
// replaced. Every earlier file stays as it was, new names are taken away again, and nothing
// hidden is left, already when the message shows.
TEST(AllOrNothing, RenameRefusedAtTheFirstAMiddleAndTheLastPiece) {
  struct Case {
    const char* blocked;
    std::uint64_t newLength;  // 6 KB: the same six names; 8 KB: two more
  };
  const Case cases[] = {{"a.001", 6 * kKB}, {"a.003", 6 * kKB}, {"a.006", 6 * kKB},
                        {"a.001", 8 * kKB}, {"a.003", 8 * kKB}, {"a.006", 8 * kKB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blocked) + " of " + std::to_string(c.newLength / kKB));
    ScratchFolder folder;
    const std::string earlier = SplitSet(folder, 6 * kKB - 100, 1);
    WriteFile(folder / "a.bin", PatternBytes(c.newLength - 50, 2));
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    std::vector<std::string> hiddenAtMessage;
    host.onMessage = [&] { hiddenAtMessage = folder.Leftovers(); };
    {
      const ImmutableFile blocked(folder / c.blocked);
      if (!blocked.IsSet()) {
        GTEST_SKIP() << "no immutable flag here";
      }
      Split(folder, "a.bin", 1, host);
    }
    EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable(c.blocked)});
    EXPECT_EQ(host.kinds, std::vector{MessageKind::kFailed});
    EXPECT_EQ(hiddenAtMessage, std::vector<std::string>{});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);

    RecordingHost joinHost;
    Join(folder, "a.001", joinHost);
    EXPECT_EQ(joinHost.shown, std::vector<Shown>{kJoinDone});
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == earlier);
  }
}

TEST(AllOrNothing, RenameOfTheCopyRefused) {
  ScratchFolder folder;
  SplitSet(folder, 3 * kKB, 3);
  WriteFile(folder / "a_Copie.bin", "earlier copy");
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  std::vector<std::string> hiddenAtMessage{"not called"};
  host.onMessage = [&] { hiddenAtMessage = folder.Leftovers(); };
  {
    const ImmutableFile blocked(folder / "a_Copie.bin");
    if (!blocked.IsSet()) {
      GTEST_SKIP() << "no immutable flag here";
    }
    Join(folder, "a.001", host);
  }
  EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a_Copie.bin")});
  EXPECT_EQ(hiddenAtMessage, std::vector<std::string>{});
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Acting as the user `nobody`: Linux's protected_hardlinks then refuses a link to a file of
// root's that nobody may not write, as a FAT stick or some shares refuse every link: the backups
// are renames.
constexpr uid_t kNobody = 65534;

bool HardLinksProtected() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int value = 0;
  return geteuid() == 0 && (setting >> value) && value == 1;
}

TEST(AllOrNothing, BackupsByRenameWhereLinksAreRefused) {
  if (!HardLinksProtected()) {
    GTEST_SKIP() << "needs root and fs.protected_hardlinks = 1";
  }
  for (const bool blockOne : {false, true}) {
    SCOPED_TRACE(blockOne ? "a.004 blocked" : "all renamed");
    ScratchFolder folder;
    const std::string earlier = SplitSet(folder, 6 * kKB, 4);  // root's files, mode 0644
    const std::string source = PatternBytes(7 * kKB, 5);
    WriteFile(folder / "a.bin", source);
    ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    {
      std::optional<ImmutableFile> blocked;
      if (blockOne) {
        blocked.emplace(folder / "a.004");
        ASSERT_TRUE(blocked->IsSet());
      }
      const ActingAs nobody(kNobody);
      ASSERT_TRUE(nobody.Acting());
      std::error_code linkRefused;
      fs::create_hard_link(folder / "a.002", folder / "link-test", linkRefused);
      ASSERT_EQ(linkRefused, std::errc::operation_not_permitted);
      Split(folder, "a.bin", 1, host);
    }
    if (blockOne) {
      EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a.004")});
      EXPECT_TRUE(ContentsOf(folder.path()) == before);
    } else {
      EXPECT_EQ(host.shown, std::vector<Shown>{kSplitDone});
      EXPECT_TRUE(folder.Leftovers().empty());
      EXPECT_EQ(ReadFile(folder / "a.002"), source.substr(kKB, kKB));
      EXPECT_EQ(ReadFile(folder / "a.007"), source.substr(6 * kKB));
    }
  }
}
#endif

// --- One command per folder ---------------------------------------------------------------

// A second command in the folder, here one started from the event loop of the first as a
// window would, is refused before it reads anything; in another folder it runs.
TEST(OneCommandPerFolder, SecondCommandRefusedBeforeItReadsAnything) {
  struct Case {
    const char* name;
    bool outerJoin;
    std::function<void(const ScratchFolder&, const ScratchFolder&, RecordingHost&)> inner;
    Shown expected;
  };
  const std::string dot = std::string(".") + Fonctions::kSeparator;
  const Case cases[] = {
      {"join during a split", false,
       [](const ScratchFolder& f, const ScratchFolder&, RecordingHost& h) { Join(f, "a.001", h); },
       kBusy},
      {"a split of another file during a join", true,
       [](const ScratchFolder& f, const ScratchFolder&, RecordingHost& h) {
         Split(f, "b.bin", 1, h);
       },
       kBusy},
      {"a join of a missing set: nothing read, so busy", false,
       [](const ScratchFolder& f, const ScratchFolder&, RecordingHost& h) {
         Join(f, "nothere.001", h);
       },
       kBusy},
      {"the same folder under another path", false,
       [dot](const ScratchFolder& f, const ScratchFolder&, RecordingHost& h) {
         Fonctions::SplitFile(EnginePath(f.path()) + Fonctions::kSeparator + dot + "b.bin", 1, h);
       },
       kBusy},
      {"another folder", false,
       [](const ScratchFolder&, const ScratchFolder& other, RecordingHost& h) {
         Split(other, "b.bin", 1, h);
       },
       kSplitDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ScratchFolder other;
    const std::string source = SplitSet(folder, 5 * kKB, 6);
    WriteFile(folder / "b.bin", PatternBytes(2 * kKB, 7));
    WriteFile(other / "b.bin", PatternBytes(2 * kKB, 7));
    RecordingHost host;
    RecordingHost inner;
    Contents duringInner;
    host.onTurn = [&](RecordingHost& h) {
      if (h.turns == 2) {
        const Contents before = ContentsOf(folder.path());
        c.inner(folder, other, inner);
        duringInner = ContentsOf(folder.path());
        EXPECT_TRUE(duringInner == before) << "the refused command changed nothing";
      }
    };
    if (c.outerJoin) {
      Join(folder, "a.001", host);
    } else {
      // One worker, so that the folder stands still while the inner command runs.
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host, {.workers = 1});
    }
    EXPECT_EQ(inner.shown, std::vector<Shown>{c.expected});
    EXPECT_EQ(inner.kinds,
              std::vector{c.expected == kBusy ? MessageKind::kRefused : MessageKind::kDone});
    EXPECT_EQ(host.shown, std::vector<Shown>{c.outerJoin ? kJoinDone : kSplitDone});
    EXPECT_TRUE(folder.Leftovers().empty());
    // Once the first command ends, the folder is free again.
    RecordingHost after;
    Join(folder, "a.001", after);
    EXPECT_EQ(after.shown, std::vector<Shown>{kJoinDone});
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  }
}

// --- Recovery -----------------------------------------------------------------------------

Fonctions::io::FileNumber NumberOf(const fs::path& path) {
  const std::optional<Fonctions::io::FileIdentity> identity =
      Fonctions::io::IdentityOf(EnginePath(path));
  EXPECT_TRUE(identity.has_value()) << path;
  return identity ? identity->number : Fonctions::io::FileNumber{};
}

// What a split of a.bin into four pieces, over an earlier set of three, leaves when it is
// killed in its renames: the earlier piece 1 moved aside, pieces 2 and 3 renamed over (their
// earlier files kept as second links), piece 4 in place, the new piece 1 still a temporary. A
// journal cut short stands beside it, from a command killed while writing it.
struct DeadSplit {
  explicit DeadSplit(const ScratchFolder& folder) {
    earlier = SplitSet(folder, 3 * kKB, 8);
    for (const char* name : {"a.001", "a.002", "a.003"}) {
      earlierPieces[name] = ReadFile(folder / name);
    }
    const std::string b1 = ".morcelo-00000000000000b1.bak";
    const std::string b2 = ".morcelo-00000000000000b2.bak";
    const std::string b3 = ".morcelo-00000000000000b3.bak";
    const std::string t1 = ".morcelo-00000000000000a1.tmp";
    WriteFile(folder / t1, "bin  004new piece one");
    fs::rename(folder / "a.001", folder / b1);
    fs::create_hard_link(folder / "a.002", folder / b2);
    fs::create_hard_link(folder / "a.003", folder / b3);
    fs::remove(folder / "a.002");
    WriteFile(folder / "a.002", "new piece two");
    fs::remove(folder / "a.003");
    WriteFile(folder / "a.003", "new piece three");
    WriteFile(folder / "a.004", "new piece four");
    const std::vector<Fonctions::ReplacedName> names = {
        {"a.001", b1, NumberOf(folder / t1)},
        {"a.002", b2, NumberOf(folder / "a.002")},
        {"a.003", b3, NumberOf(folder / "a.003")},
        {"a.004", "", NumberOf(folder / "a.004")},
    };
    WriteFile(folder / ".morcelo-00000000000000c1.journal", Fonctions::FormatJournal(names));
    const std::string cut =
        Fonctions::FormatJournal({{"a.002", b2, Fonctions::io::FileNumber{1}}, {"a.003", "", {}}});
    WriteFile(folder / ".morcelo-00000000000000c2.journal", cut.substr(0, cut.size() - 3));
    // Files of the user's that merely begin like Morcelo's.
    WriteFile(folder / ".morcelo-notes.txt", "mine");
    WriteFile(folder / ".morcelo-0123456789abcdef.txt", "mine too");
  }
  std::string earlier;
  Contents earlierPieces;
};

TEST(Recovery, NextCommandUndoesADeadReplacementBeforeItReadsAnything) {
  for (const bool join : {true, false}) {
    SCOPED_TRACE(join ? "a join of the set" : "a split elsewhere in the folder");
    ScratchFolder folder;
    const DeadSplit dead(folder);
    RecordingHost host;
    if (join) {
      Join(folder, "a.001", host);  // a.001 exists again only once the recovery ran
      EXPECT_EQ(host.shown, std::vector<Shown>{kJoinDone});
      EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == dead.earlier);
    } else {
      WriteFile(folder / "other.dat", PatternBytes(kKB, 9));
      Split(folder, "other.dat", 1, host);
      EXPECT_EQ(host.shown, std::vector<Shown>{kSplitDone});
    }
    for (const auto& [name, bytes] : dead.earlierPieces) {
      EXPECT_TRUE(ReadFile(folder / name) == bytes) << name;
    }
    EXPECT_FALSE(fs::exists(folder / "a.004"));
    EXPECT_EQ(folder.Leftovers(),
              (std::vector<std::string>{".morcelo-0123456789abcdef.txt", ".morcelo-notes.txt"}));
  }
}

// The same split killed in its renames on a volume whose file numbers do not last (FAT, exFAT):
// no links there, so every earlier file was moved aside, and the journal names each new file by
// the stamp of its temporary, taken before its rename. Each case then changes the last write or
// the length of the file under a.002 (by so much, or by nothing): the next command undoes the
// replacement while a.002 holds its new file, within the two seconds FAT keeps of its time, and
// otherwise leaves every name as it finds it.
TEST(Recovery, NewFilesKnownByTheirStampsWhereNumbersDoNotLast) {
  const struct {
    const char* what;
    std::chrono::seconds later;
    bool lengthened;
    bool undone;
  } cases[] = {
      {"as the command left it", std::chrono::seconds(0), false, true},
      {"its time kept to two seconds", std::chrono::seconds(-1), false, true},
      {"written again since", std::chrono::seconds(3), false, false},
      {"of another length", std::chrono::seconds(0), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string earlier = SplitSet(folder, 3 * kKB, 8);
    Contents earlierPieces;
    for (const char* name : {"a.001", "a.002", "a.003"}) {
      earlierPieces[name] = ReadFile(folder / name);
    }
    std::vector<Fonctions::ReplacedName> names;
    for (const int piece : {1, 2, 3, 4}) {
      const std::string final = "a.00" + std::to_string(piece);
      const std::string temporary = ".morcelo-00000000000000a" + std::to_string(piece) + ".tmp";
      const std::string backup =
          piece < 4 ? ".morcelo-00000000000000b" + std::to_string(piece) + ".bak" : "";
      WriteFile(folder / temporary, piece == 1 ? "bin  004new piece one" : "new piece " + final);
      const std::optional<Fonctions::FileStamp> stamp =
          Fonctions::io::StampOf(EnginePath(folder / temporary));
      ASSERT_TRUE(stamp);
      names.push_back({final, backup, std::nullopt, stamp});
      if (!backup.empty()) {
        fs::rename(folder / final, folder / backup);
      }
      if (piece > 1) {
        fs::rename(folder / temporary, folder / final);
      }
    }
    WriteFile(folder / ".morcelo-00000000000000c1.journal", Fonctions::FormatJournal(names));
    if (c.lengthened) {
      std::ofstream(folder / "a.002", std::ios::app | std::ios::binary) << "!";
    }
    fs::last_write_time(folder / "a.002", fs::last_write_time(folder / "a.002") + c.later);
    const std::string left = ReadFile(folder / "a.002");

    RecordingHost host;
    WriteFile(folder / "other.dat", PatternBytes(kKB, 9));
    Split(folder, "other.dat", 1, host);
    EXPECT_EQ(host.shown, std::vector<Shown>{kSplitDone});
    if (c.undone) {
      for (const auto& [name, bytes] : earlierPieces) {
        EXPECT_TRUE(ReadFile(folder / name) == bytes) << name;
      }
      EXPECT_FALSE(fs::exists(folder / "a.004"));
    } else {
      EXPECT_EQ(ReadFile(folder / "a.002"), left);
      EXPECT_EQ(ReadFile(folder / "a.004"), "new piece a.004");
    }
  }
}

TEST(Recovery, NothingIsRemovedWhileAnotherCommandHoldsTheFolder) {
  ScratchFolder folder;
  SplitSet(folder, 3 * kKB, 10);
  const std::string temporary = ".morcelo-0000000000000abc.tmp";
  RecordingHost host;
  RecordingHost inner;
  // The first join's own recovery removes the temporary before its first turn: it comes back
  // there, as another command's would.
  host.onTurn = [&, first = true](RecordingHost&) mutable {
    if (first) {
      first = false;
      WriteFile(folder / temporary, "another command's");
      Join(folder, "a.001", inner);
      EXPECT_TRUE(fs::exists(folder / temporary));
    }
  };
  Join(folder, "a.001", host);
  EXPECT_EQ(inner.shown, std::vector<Shown>{kBusy});
  EXPECT_EQ(host.shown, std::vector<Shown>{kJoinDone});
}

// --- Lengths ------------------------------------------------------------------------------

// A set from a split, then damaged as a transfer damages it: refused with every departing
// piece named, before the copy is created.
TEST(DamagedSets, RefusedWithTheirNames) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> damage;
    std::vector<std::string> named;
  };
  const auto truncate = [](const char* name, std::uint64_t length) {
    return [=](const ScratchFolder& f) { fs::resize_file(f / name, length); };
  };
  const Case cases[] = {
      {"a piece cut short", truncate("a.003", 500), {"a.003"}},
      {"a piece lengthened",
       [](const ScratchFolder& f) { WriteFile(f / "a.002", ReadFile(f / "a.002") + "x"); },
       {"a.002"}},
      {"a piece emptied", truncate("a.004", 0), {"a.004"}},
      {"piece 1 holding only its header", truncate("a.001", 8), {"a.001"}},
      {"the last piece lengthened",
       [](const ScratchFolder& f) { WriteFile(f / "a.006", std::string(kKB + 1, 'x')); },
       {"a.006"}},
      {"a full piece and the last swapped",
       [](const ScratchFolder& f) {
         fs::rename(f / "a.002", f / "swap");
         fs::rename(f / "a.006", f / "a.002");
         fs::rename(f / "swap", f / "a.006");
       },
       {"a.002"}},
      {"two pieces cut short",
       [](const ScratchFolder& f) {
         fs::resize_file(f / "a.002", 10);
         fs::resize_file(f / "a.005", 20);
       },
       {"a.002", "a.005"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SplitSet(folder, 5 * kKB + 300, 11);
    c.damage(folder);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    Join(folder, "a.001", host);
    EXPECT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kDamagedTitle), msg::WrongLengths(c.named)}}));
    EXPECT_EQ(host.kinds, std::vector{MessageKind::kRefused});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
  }
}

TEST(DamagedSets, MoreThanTenNamedAsTenAndTheRest) {
  ScratchFolder folder;
  SplitSet(folder, 30 * kKB, 12);
  for (int n = 3; n <= 14; ++n) {
    fs::resize_file(folder / ("a" + Fonctions::PieceSuffix(n)), 100);
  }
  RecordingHost host;
  Join(folder, "a.001", host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text,
            " les morceaux a.003, a.004, a.005, a.006, a.007, a.008, a.009, a.010, a.011, a.012"
            " et 2 autres n'ont pas la taille attendue, veuillez les copier à nouveau");
}

// --- Names --------------------------------------------------------------------------------

#ifndef _WIN32
// Characters a name may hold here but the header rule refuses: the split stores them as '_',
// and its join names the copy with '_'.
TEST(SplitNames, CharactersTheHeaderRefusesGiveASetThatJoins) {
  for (const std::string character : {"\\", ":", "*", "?", "\"", "<", ">", "|", "\x01", "\x7F"}) {
    SCOPED_TRACE(static_cast<int>(character[0]));
    ScratchFolder folder;
    const std::string source = PatternBytes(3 * kKB, 13);
    const std::string name = "data.x" + character + "z";
    WriteFile(folder / name, source);
    RecordingHost host;
    Split(folder, name, 1, host);
    EXPECT_EQ(ReadFile(folder / "data.001").substr(0, 8), "x_z  003");
    Join(folder, "data.001", host);
    EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
    EXPECT_TRUE(ReadFile(folder / "data_Copie.x_z") == source);
  }
}
#endif

}  // namespace
}  // namespace morcelo_test

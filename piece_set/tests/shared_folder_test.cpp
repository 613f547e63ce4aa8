// Shared folders: in a sticky folder that every user may write in (as /tmp, or a team's drop
// folder), what other users leave under Morcelo's hidden names (a journal naming somebody's
// files, backups holding their own bytes, a FIFO) is never read, obeyed or removed, and never
// stops a command; a stale list that cannot be read or removed never outlives a split. The
// users are uids of their own, acted as through the effective ids (root only).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "replacement_journal.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
constexpr std::uint64_t kKB = 1024;
constexpr uid_t kUserA = 61001;
constexpr uid_t kUserB = 61002;

const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};

// A folder every user may write in, where each may remove only its own files.
class StickyFolder : public ScratchFolder {
 public:
  StickyFolder() { fs::permissions(path(), static_cast<fs::perms>(01777)); }
};

std::string Inode(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? std::to_string(info.st_ino) : "";
}

// A journal of a dead command as Morcelo writes it, here written by user A to steer others.
std::string ForgedJournal(const std::vector<Fonctions::ReplacedName>& names) {
  return Fonctions::FormatJournal(names);
}

Fonctions::io::FileNumber NumberOf(const fs::path& path) {
  return {std::stoull(Inode(path)), 0};
}

void SplitAs(uid_t user, const ScratchFolder& folder, const std::string& name, RecordingHost& host,
             std::int32_t sizeKB = 1) {
  const ActingAs acting(user);
  ASSERT_TRUE(acting.Acting());
  Fonctions::SplitFile(EnginePath(folder / name), sizeKB, host);
}

class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "acting as other users needs root";
    }
  }
};

// User A's journal names B's file as the new file of a dead command (by its inode), and A's own
// file as the backup of root's: neither B's split nor root's own touches them.
TEST_F(SharedFolder, AnotherUsersJournalIsNeverObeyed) {
  StickyFolder folder;
  {
    const ActingAs b(kUserB);
    ASSERT_TRUE(b.Acting());
    WriteFile(folder / "thesis.txt", "B's thesis");
    WriteFile(folder / "b.bin", PatternBytes(3 * kKB, 1));
  }
  WriteFile(folder / "root.conf", "root's settings");
  const std::string forgedBackup = ".morcelo-00000000000000aa.bak";
  const std::string journal = ".morcelo-0000000000000001.journal";
  {
    const ActingAs a(kUserA);
    ASSERT_TRUE(a.Acting());
    WriteFile(folder / forgedBackup, "A's content");
    WriteFile(folder / journal, ForgedJournal({{"thesis.txt", "", NumberOf(folder / "thesis.txt")},
                                               {"root.conf", forgedBackup, std::nullopt}}));
  }
  const Contents before = ContentsOf(folder.path());

  RecordingHost bHost;
  SplitAs(kUserB, folder, "b.bin", bHost);
  EXPECT_EQ(bHost.shown, std::vector<Shown>{kSplitDone});
  RecordingHost rootHost;
  WriteFile(folder / "r.bin", PatternBytes(2 * kKB, 2));
  Fonctions::SplitFile(EnginePath(folder / "r.bin"), 1, rootHost);
  EXPECT_EQ(rootHost.shown, std::vector<Shown>{kSplitDone});

  const Contents after = ContentsOf(folder.path());
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(after.count(name), 1u) << name;
    EXPECT_TRUE(after.count(name) == 0 || after.at(name) == bytes) << name;
  }
}

// Whatever else stands under a hidden name of Morcelo's (A's FIFO named as a journal, what A's
// dead command left: its temporary, its backup and its journal) is left alone, and does not stop
// B's commands.
TEST_F(SharedFolder, OtherHiddenFilesAreLeftAloneAndStopNothing) {
  StickyFolder folder;
  const std::vector<std::string> planted = {
      ".morcelo-00000000000000f1.journal", ".morcelo-00000000000000a2.tmp",
      ".morcelo-00000000000000a3.bak", ".morcelo-00000000000000a4.journal"};
  {
    const ActingAs a(kUserA);
    ASSERT_TRUE(a.Acting());
    ASSERT_EQ(::mkfifo((folder / planted[0]).c_str(), 0666), 0);
    WriteFile(folder / planted[1], "A's half-written piece");
    WriteFile(folder / planted[2], "A's earlier piece");
    // As A's command left it, killed once its new a.002 was in place: a rollback by B would
    // fail (B may not rename A's files here) and stop every command of B's.
    WriteFile(folder / "a.002", "A's new piece");
    WriteFile(folder / planted[3],
              ForgedJournal({{"a.002", planted[2], NumberOf(folder / "a.002")}}));
  }
  {
    const ActingAs b(kUserB);
    ASSERT_TRUE(b.Acting());
    WriteFile(folder / "b.bin", PatternBytes(3 * kKB, 3));
  }
  RecordingHost split;
  SplitAs(kUserB, folder, "b.bin", split);
  EXPECT_EQ(split.shown, std::vector<Shown>{kSplitDone});
  RecordingHost join;
  {
    const ActingAs b(kUserB);
    Fonctions::JoinPieces(EnginePath(folder / "b.001"), join);
  }
  EXPECT_EQ(join.shown, std::vector<Shown>{kJoinDone});
  EXPECT_TRUE(ReadFile(folder / "b_Copie.bin") == PatternBytes(3 * kKB, 3));
  // Sorted by name.
  EXPECT_EQ(folder.Leftovers(),
            (std::vector<std::string>{planted[1], planted[2], planted[3], planted[0]}));
  EXPECT_EQ(ReadFile(folder / "a.002"), "A's new piece");
}

// A file under the list's name that the splitting user cannot read may be an earlier list: the
// split is refused before it writes; one it can read but not remove (another user's, in a
// sticky folder) fails the split in its all-or-nothing step, every earlier file as it was.
TEST_F(SharedFolder, AStaleListThatCannotGoFailsTheSplit) {
  struct Case {
    const char* name;
    fs::perms mode;
    Shown expected;
  };
  const Case cases[] = {
      {"unreadable",
       fs::perms::none,
       {std::string(msg::kUnreadableTitle), msg::Unreadable("a.000")}},
      {"readable, not removable",
       static_cast<fs::perms>(0644),
       {std::string(msg::kUnwritableTitle), msg::Unwritable("a.000")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StickyFolder folder;
    {
      const ActingAs b(kUserB);
      ASSERT_TRUE(b.Acting());
      WriteFile(folder / "a.bin", PatternBytes(3 * kKB, 4));
      RecordingHost host;
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), 2, host, {},
                           Fonctions::ChecksumList::kWrite);
      ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
      WriteFile(folder / "a.bin", PatternBytes(5 * kKB, 5));
    }
    ASSERT_EQ(::chown((folder / "a.000").c_str(), kUserA, kUserA), 0);
    fs::permissions(folder / "a.000", c.mode);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    SplitAs(kUserB, folder, "a.bin", host);
    EXPECT_EQ(host.shown, std::vector<Shown>{c.expected});
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

}  // namespace
}  // namespace morcelo_test

// Whole sets through the real morcelo-cli, as a user meets them: a piece cut short in transit, a
// rename refused while a new set goes in place, a kill in the middle of the renames, two commands
// on one set, names the system or the header would refuse.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "messages.h"
#include "naming.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::Contents;
using morcelo_test::ContentsOf;
using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

// head -c 5000000 /dev/urandom >data.bin && morcelo-cli decouper --taille 1000 data.bin
// truncate -s 500000 data.003 && morcelo-cli joindre data.001
TEST(CliWholeSets, APieceCutShortIsNamedAndNoCopyIsWritten) {
  ScratchFolder folder;
  WriteFile(folder / "data.bin", PatternBytes(5000000, 1));
  ASSERT_EQ(RunIn(folder, {"decouper", "--taille", "1000", "data.bin"}).exitStatus, 0);
  fs::resize_file(folder / "data.003", 500000);
  const Ended joined = RunIn(folder, {"joindre", "data.001"});
  EXPECT_EQ(joined.exitStatus, 1);
  EXPECT_EQ(joined.out, "");
  EXPECT_EQ(joined.err, Line(msg::kDamagedTitle, msg::WrongLengths({"data.003"})));
  EXPECT_FALSE(fs::exists(folder / "data_Copie.bin"));
  EXPECT_TRUE(folder.Leftovers().empty());
}

// morcelo-cli decouper -t 1000 x.zip; chattr +i x.005; morcelo-cli decouper -t 700 x.zip
TEST(CliWholeSets, ARenameRefusedLeavesTheEarlierSetWhole) {
  ScratchFolder folder;
  const std::string source = PatternBytes(10000000, 2);
  WriteFile(folder / "x.zip", source);
  ASSERT_EQ(RunIn(folder, {"decouper", "-t", "1000", "x.zip"}).exitStatus, 0);
  const Contents earlier = ContentsOf(folder.path());
  Ended cut;
  {
    const morcelo_test::ImmutableFile blocked(folder / "x.005");
    if (!blocked.IsSet()) {
      GTEST_SKIP() << "no immutable flag here";
    }
    cut = RunIn(folder, {"decouper", "-t", "700", "x.zip"});
  }
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_EQ(cut.err, Line(msg::kUnwritableTitle, msg::Unwritable("x.005")));
  EXPECT_TRUE(ContentsOf(folder.path()) == earlier) << "every earlier piece, no new name";
  const Ended joined = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_TRUE(ReadFile(folder / "x_Copie.zip") == source);
}

// --- a kill inside the renames ---

bool HardLinksProtected() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int value = 0;
  return geteuid() == 0 && (setting >> value) && value == 1;
}

struct KillCase {
  const char* name;
  // As `nobody`, in its folder, over root's pieces: protected_hardlinks refuses the links, as a
  // FAT stick does, and every backup is a rename.
  bool asNobody;
  // Both sets with their checksum lists (--controle): the list is one more file of the set.
  bool withLists;
};
void PrintTo(const KillCase& c, std::ostream* out) {
  *out << c.name;
}

class CliKilledInTheRenames : public testing::TestWithParam<KillCase> {};

// The split is killed (SIGKILL, through strace) as it enters its first, second, ... rename, until
// one run gets through all of them; then the same at each link of a file without a name
// (linkat): the hidden names given before the journal, and the links of the new pieces whose
// names held nothing straight to those names. After each kill, the next command of the same user
// in the folder (here a join of the set, which checks it against its list when there is one)
// gives back the earlier set byte for byte, takes the new names away and leaves no hidden file.
TEST_P(CliKilledInTheRenames, TheNextCommandRestoresTheEarlierSet) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  if (GetParam().asNobody && !HardLinksProtected()) {
    GTEST_SKIP() << "needs root and fs.protected_hardlinks = 1";
  }
  const std::string earlierSource = PatternBytes(5000, 3);  // three pieces of 2 KB
  const std::string newSource = PatternBytes(5000, 4);      // five pieces of 1 KB
  const std::vector<std::string> list =
      GetParam().withLists ? std::vector<std::string>{"--controle"} : std::vector<std::string>{};
  bool newListBeforePieceOne = false;
  // Kills at the links once the earlier piece 1 went aside: those of pieces 4 and 5.
  int linksInPlace = 0;
  // Kills at the given call until a run gets through all of them.
  auto killEach = [&](const std::string& call) {
    int kills = 0;
    for (int n = 1; n < 30; ++n) {
      SCOPED_TRACE("killed at " + call + " " + std::to_string(n));
      ScratchFolder folder;
      WriteFile(folder / "x.zip", earlierSource);
      std::vector<std::string> earlierSplit = {"decouper", "-t", "2", "x.zip"};
      earlierSplit.insert(earlierSplit.begin() + 1, list.begin(), list.end());
      EXPECT_EQ(RunIn(folder, earlierSplit).exitStatus, 0);
      WriteFile(folder / "x.zip", newSource);
      if (GetParam().asNobody) {
        EXPECT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);
      }
      const Contents earlier = ContentsOf(folder.path());

      std::vector<std::string> newSplit = {"decouper", "-q", "-t", "1", "x.zip"};
      newSplit.insert(newSplit.begin() + 1, list.begin(), list.end());
      Launch launch = In(folder, newSplit);
      launch.wrapper = UnderStrace({"-e", "trace=" + call, "-e",
                                    "inject=" + call + ":signal=KILL:when=" + std::to_string(n)});
      if (GetParam().asNobody) {
        launch.wrapper.insert(launch.wrapper.begin() + 1, {"-u", "nobody"});
      }
      const Ended cut = RunToEnd(launch);
      if (cut.exitStatus == 0) {  // no call left to be killed in: the new set is in place
        EXPECT_EQ(ReadFile(folder / "x.005"), newSource.substr(4096));
        EXPECT_TRUE(folder.Leftovers().empty());
        break;
      }
      ++kills;
      EXPECT_EQ(cut.killedBy, SIGKILL) << cut.err;  // strace ends as its tracee did
      if (call == "rename") {
        // The earlier piece 1 went aside in the first rename and the new one comes in the last:
        // in between, no header announces pieces of two sets.
        EXPECT_EQ(fs::exists(folder / "x.001"), n == 1);
        // Last seen at the last rename, that of piece 1: the new list is in place already.
        newListBeforePieceOne = GetParam().withLists && fs::exists(folder / "x.000") &&
                                ReadFile(folder / "x.000") != earlier.at("x.000");
      } else if (!fs::exists(folder / "x.001")) {
        ++linksInPlace;
        // Pieces 2 and 3 are renamed before: the link of a new piece never comes first.
        EXPECT_TRUE(ReadFile(folder / "x.002") == newSource.substr(1024, 1024));
      }
      // The dead command's own user: another user's journal is never acted on, root's neither.
      Launch join = In(folder, {"joindre", "x.001"});
      if (GetParam().asNobody) {
        join.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      }
      const Ended joined = RunToEnd(join);
      EXPECT_EQ(joined.exitStatus, 0) << joined.err;
      EXPECT_TRUE(ReadFile(folder / "x_Copie.zip") == earlierSource);
      Contents after = ContentsOf(folder.path());
      after.erase("x_Copie.zip");
      EXPECT_TRUE(after == earlier);
    }
    return kills;
  };
  // Piece 1 aside, pieces 2 and 3 in place, piece 1 in place; the list; and the renames of the
  // backups. Pieces 4 and 5, whose names held nothing, are linked, never renamed.
  EXPECT_EQ(killEach("rename"), (GetParam().asNobody ? 6 : 4) +
                                    (GetParam().withLists ? (GetParam().asNobody ? 2 : 1) : 0));
  EXPECT_EQ(newListBeforePieceOne, GetParam().withLists);
  // The hidden names of pieces 1 to 3 and of the list, whose names hold earlier files (one more
  // where the system refuses the descriptor's own link and the process goes through /proc);
  // then pieces 4 and 5.
  const int links = killEach("linkat");
  EXPECT_GE(links, 5 + (GetParam().withLists ? 1 : 0));
  EXPECT_LE(links, 6 + (GetParam().withLists ? 1 : 0));
  EXPECT_EQ(linksInPlace, 2);
}

INSTANTIATE_TEST_SUITE_P(Backups, CliKilledInTheRenames,
                         testing::Values(KillCase{"links", false, false},
                                         KillCase{"renames", true, false},
                                         KillCase{"links_with_lists", false, true},
                                         KillCase{"renames_with_lists", true, true}),
                         [](const testing::TestParamInfo<KillCase>& row) {
                           return std::string(row.param.name);
                         });

// --- two commands on one set ---

// morcelo-cli decouper -q -t 1100 big.bin & morcelo-cli joindre -q big.001
TEST(CliWholeSets, ASecondCommandIsRefusedWhileTheFirstHoldsTheFolder) {
  ScratchFolder folder;
  // 4 GiB that take no room: the split runs for seconds.
  WriteFile(folder / "big.bin", "");
  fs::resize_file(folder / "big.bin", std::uintmax_t{4} << 30);
  WriteFile(folder / "big.001", "bin  002earlier piece one");
  WriteFile(folder / "big.002", "earlier piece two");
  WriteFile(folder / "other.bin", PatternBytes(3000, 5));

  ChildProcess split(In(folder, {"decouper", "--taille", "8192", "big.bin"}));
  ASSERT_TRUE(WaitUntilWritingIn(split, folder)) << "the split never started writing";
  for (const std::vector<std::string>& second :
       {std::vector<std::string>{"joindre", "-q", "big.001"},
        std::vector<std::string>{"decouper", "-t", "1", "other.bin"},
        std::vector<std::string>{"joindre", "absent.001"}}) {
    SCOPED_TRACE(second.front() + " " + second.back());
    const Ended refused = RunIn(folder, second);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, Line(msg::kBusyTitle, msg::kBusy));
  }
  EXPECT_FALSE(fs::exists(folder / "big_Copie.bin"));
  EXPECT_FALSE(fs::exists(folder / "other.001"));
  split.Signal(SIGINT);
  EXPECT_EQ(split.Wait().exitStatus, 130);

  const Ended joined = RunIn(folder, {"joindre", "big.001"});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(ReadFile(folder / "big_Copie.bin"), "earlier piece oneearlier piece two");
}

// --- names ---

TEST(CliWholeSets, ANameTooLongForTheCopyIsRefusedBeforeAnythingIsWritten) {
  ScratchFolder folder;
  const std::string base(248, 'n');  // 252 bytes in all: the copy's name would have 258
  WriteFile(folder / (base + ".bin"), PatternBytes(3000, 6));
  const Ended cut = RunIn(folder, {"decouper", "-t", "1", base + ".bin"});
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_EQ(cut.err, Line(msg::kNameTooLongTitle, msg::NameTooLong(base + "_Copie.bin")));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{base + ".bin"});
}

TEST(CliWholeSets, ATimeInTheNameGivesASetThatJoins) {
  ScratchFolder folder;
  const std::string name = "backup-2024-05-01T10:30:45";
  const std::string source = PatternBytes(3000, 7);
  WriteFile(folder / name, source);
  ASSERT_EQ(RunIn(folder, {"decouper", "-t", "1", name}).exitStatus, 0);
  const std::string first = "backup-2024-05-01T10:3.001";
  EXPECT_EQ(ReadFile(folder / first).substr(0, 8), "_45  003");
  const Ended joined = RunIn(folder, {"joindre", first});
  EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_TRUE(ReadFile(folder / "backup-2024-05-01T10:3_Copie._45") == source);
}

}  // namespace
}  // namespace morcelo_cli_test

// --dossier through the real morcelo-cli: a split straight onto another disk (a stick), from a
// medium that cannot be written; a join whose copy goes elsewhere; the lock, the room check and
// the refusal of a folder that is not there, all in the folder written to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "messages.h"
#include "small_disk.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::Contents;
using morcelo_test::ContentsOf;
using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::SmallDisk;
using morcelo_test::WriteFile;

// A folder held as another command of Morcelo holds it, for as long as the object lives.
class HeldFolder {
 public:
  HeldFolder(const fs::path& folder, int operation)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, operation | LOCK_NB) == 0;
  }
  ~HeldFolder() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// morcelo-cli decouper --controle -t 700 --dossier /media/cle /media/cdrom/film.mkv
// morcelo-cli joindre --dossier ~/films /media/cle/film.001
TEST(CliFolders, ASplitFromAReadOnlyDiskOntoAnotherAndItsJoinElsewhere) {
  SmallDisk medium(8 << 20);
  SmallDisk stick(8 << 20);
  if (!medium.Mounted() || !stick.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  const std::string source = PatternBytes(3000000, 4);
  WriteFile(medium / "film.mkv", source);
  medium.MakeReadOnly();
  const Contents onTheMedium = ContentsOf(medium.path());
  ScratchFolder here;

  const Ended cut = RunIn(here, {"decouper", "--controle", "-t", "700", "--dossier",
                                 stick.path().string(), (medium / "film.mkv").string()});
  ASSERT_EQ(cut.exitStatus, 0) << cut.err;
  EXPECT_EQ(cut.out, Line(msg::kDoneTitle, msg::kSplitDone));
  EXPECT_TRUE(ContentsOf(medium.path()) == onTheMedium);
  EXPECT_TRUE(ContentsOf(here.path()).empty());
  // Without --dossier the pieces would go on the read-only medium: the system says why not.
  const Ended refused = RunIn(here, {"decouper", (medium / "film.mkv").string()});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, Line(msg::kUnwritableTitle,
                              msg::Unwritable("film.001") + " : support en lecture seule"));
  const Contents onTheStick = ContentsOf(stick.path());
  EXPECT_EQ(onTheStick.size(), 6u) << "five pieces and their list, nothing hidden";
  EXPECT_TRUE(morcelo_test::LeftoversIn(stick.path()).empty());

  ScratchFolder films;
  const Ended joined =
      RunIn(here, {"joindre", (stick / "film.001").string(), "--dossier=" + films.path().string()});
  ASSERT_EQ(joined.exitStatus, 0) << joined.err;
  EXPECT_EQ(joined.out, Line(msg::kDoneTitle, msg::kJoinDone));
  EXPECT_TRUE(ReadFile(films / "film_Copie.mkv") == source);
  EXPECT_EQ(ContentsOf(films.path()).size(), 1u);
  EXPECT_TRUE(ContentsOf(stick.path()) == onTheStick);
}

// The room counted is the folder's written to, not the source's.
TEST(CliFolders, TheRoomCheckIsTheFolderWrittenTo) {
  SmallDisk stick(256 << 10);
  if (!stick.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ScratchFolder here;
  WriteFile(here / "big.bin", PatternBytes(1000000, 5));
  const Contents before = ContentsOf(here.path());
  const Ended cut = RunIn(here, {"decouper", "-d", stick.path().string(), "big.bin"});
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_TRUE(cut.err.starts_with(std::string(msg::kNoRoomTitle) + " — il faudrait 1 Mo libres"))
      << cut.err;
  EXPECT_TRUE(ContentsOf(stick.path()).empty());
  EXPECT_TRUE(ContentsOf(here.path()) == before);
}

// One command at a time in the folder written to; the pieces' folder, only read by a join
// elsewhere, is shared with checks but kept from a command that writes there.
TEST(CliFolders, TheLockIsTakenWhereTheCommandWritesAndSharedWhereItReads) {
  ScratchFolder pieces;
  ScratchFolder elsewhere;
  const std::string source = PatternBytes(50000, 6);
  WriteFile(pieces / "x.bin", source);
  ASSERT_EQ(RunIn(pieces, {"decouper", "-t", "20", "x.bin"}).exitStatus, 0);
  const std::string busy = Line(msg::kBusyTitle, msg::kBusy);
  {
    const HeldFolder running(elsewhere.path(), LOCK_EX);
    ASSERT_TRUE(running.held());
    const Ended cut =
        RunIn(pieces, {"decouper", "-t", "30", "--dossier", elsewhere.path().string(), "x.bin"});
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_EQ(cut.err, busy);
    const Ended joined =
        RunIn(pieces, {"joindre", "--dossier", elsewhere.path().string(), "x.001"});
    EXPECT_EQ(joined.err, busy);
  }
  {
    const HeldFolder splitting(pieces.path(), LOCK_EX);
    ASSERT_TRUE(splitting.held());
    const Ended joined =
        RunIn(pieces, {"joindre", "--dossier", elsewhere.path().string(), "x.001"});
    EXPECT_EQ(joined.exitStatus, 1);
    EXPECT_EQ(joined.err, busy);
  }
  EXPECT_TRUE(ContentsOf(elsewhere.path()).empty());
  {
    const HeldFolder checking(pieces.path(), LOCK_SH);
    ASSERT_TRUE(checking.held());
    const Ended joined =
        RunIn(pieces, {"joindre", "--dossier", elsewhere.path().string(), "x.001"});
    EXPECT_EQ(joined.exitStatus, 0) << joined.err;
  }
  EXPECT_TRUE(ReadFile(elsewhere / "x_Copie.bin") == source);
  EXPECT_FALSE(fs::exists(pieces / "x_Copie.bin"));
}

// A folder that is not there, or a file where the folder should be: refused before anything is
// read or written.
TEST(CliFolders, AFolderThatIsNotThereIsRefused) {
  ScratchFolder here;
  WriteFile(here / "x.bin", PatternBytes(5000, 7));
  WriteFile(here / "notes.txt", "");
  const Contents before = ContentsOf(here.path());
  for (const char* folder : {"nowhere", "notes.txt"}) {
    SCOPED_TRACE(folder);
    const Ended cut = RunIn(here, {"decouper", "--dossier", folder, "x.bin"});
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_TRUE(cut.err.starts_with(std::string(msg::kUnwritableTitle) +
                                    " — impossible d'écrire dans le dossier " + folder))
        << cut.err;
    EXPECT_TRUE(ContentsOf(here.path()) == before);
  }
}

}  // namespace
}  // namespace morcelo_cli_test

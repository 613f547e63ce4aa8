// A split that writes recovery files on a disk with little room: they count in the room check,
// and a disk that fills while they are written leaves every earlier file as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "small_disk.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;

constexpr std::uint64_t kKB = 1024;

// An earlier set of a with its recovery files, then a.bin of `length` new bytes.
void EarlierSetWithRecovery(const ScratchFolder& folder, std::uint64_t length) {
  WriteFile(folder / "a.bin", PatternBytes(20 * kKB, 1));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host, {},
                       Fonctions::ChecksumList::kLeaveOut, {}, 1);
  ASSERT_EQ(host.shown.size(), 1u);
  ASSERT_EQ(host.shown[0].text, msg::kSplitDone);
  ASSERT_TRUE(fs::exists(folder / "a.vol000+01.par2"));
  WriteFile(folder / "a.bin", PatternBytes(length, 2));
}

TEST(SplitWithRecovery, TheRoomCheckCountsTheRecoveryFiles) {
  const SmallDisk disk(512 * kKB);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  }
  ScratchFolder folder(disk.path());
  EarlierSetWithRecovery(folder, 200 * kKB);
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  // 200 KB of pieces fit; with 10 volumes of 16 KB, they do not.
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host, {},
                       Fonctions::ChecksumList::kLeaveOut, {}, 10);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].title, msg::kNoRoomTitle) << host.shown[0].text;
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
  EXPECT_TRUE(folder.Leftovers().empty());
}

TEST(SplitWithRecovery, ADiskThatFillsUpWhileTheyAreWrittenLeavesEveryEarlierFile) {
  for (const SmallDisk::Kind kind : {SmallDisk::Kind::kTmpfs, SmallDisk::Kind::kExt4}) {
    const bool ext4 = kind == SmallDisk::Kind::kExt4;
    SCOPED_TRACE(ext4 ? "ext4" : "tmpfs");
    const SmallDisk disk(ext4 ? 8 * kKB * kKB : 512 * kKB, kind);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here (needs root, and for ext4 a loop device)";
    }
    ScratchFolder folder(disk.path());
    EarlierSetWithRecovery(folder, 150 * kKB);
    const Contents before = ContentsOf(folder.path());
    RecordingHost host;
    // One worker: a turn as each of the 10 pieces begins, then one as the recovery files begin.
    host.onTurn = [&](RecordingHost& self) {
      if (self.turns == 11) {
        disk.FillUp("filler");
      }
    };
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host, {.workers = 1},
                         Fonctions::ChecksumList::kLeaveOut, {}, 3);
    ASSERT_EQ(host.shown.size(), 1u);
    const std::vector<std::string> recoveryFiles = {"a.par2", "a.vol000+01.par2",
                                                    "a.vol001+01.par2", "a.vol002+01.par2"};
    EXPECT_TRUE(std::any_of(
        recoveryFiles.begin(), recoveryFiles.end(),
        [&](const std::string& name) {
          return host.shown[0] == Shown{std::string(msg::kUnwritableTitle), msg::Unwritable(name)};
        }))
        << host.shown[0].text;
    EXPECT_EQ(host.causes,
              std::vector<std::error_code>{std::make_error_code(std::errc::no_space_on_device)});
    fs::remove(folder / "filler");
    EXPECT_TRUE(ContentsOf(folder.path()) == before);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

}  // namespace
}  // namespace morcelo_test

// The Windows build has no recovery files: a repair says so, and touches nothing.
#include <gtest/gtest.h>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;

TEST(RepairUnavailable, SaysSoAndTouchesNothing) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3000));
  // The split gets a host of its own, so its messages cannot appear in what the repair is checked
  // for.
  RecordingHost split;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, split);
  // 3000 bytes in 1 KB pieces make three (1024, 1024 and 952 bytes); without the middle one the
  // set really needs a repair.
  std::filesystem::remove(folder / "a.002");
  // Taken after the removal: a recreated a.002 would break the final comparison.
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  Fonctions::RepairPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kRecoveryFilesTitle),
                                             std::string(msg::kNoRecoveryFilesHere)}}));
  EXPECT_EQ(host.kinds, std::vector<Fonctions::MessageKind>{Fonctions::MessageKind::kRefused});
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

}  // namespace
}  // namespace morcelo_test

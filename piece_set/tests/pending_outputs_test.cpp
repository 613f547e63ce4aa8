// PendingOutputs on its own, for what a split does not show yet: a final name removed in the same
// all-or-nothing step as the outputs are put in place (a stale list of checksums, say).
#include <gtest/gtest.h>

#include "naming.h"
#include "pending_outputs.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

using Fonctions::PendingOutputs;

// Outputs a.001 (the first, put in place last), a.000 and a.002, and the name old.000 to remove.
void Prepare(const ScratchFolder& folder, PendingOutputs& outputs) {
  for (const char* name : {"a.001", "a.000", "a.002"}) {
    std::error_code ec;
    Fonctions::io::File file = outputs.Create(EnginePath(folder / name), ec);
    ASSERT_TRUE(file.IsOpen()) << ec.message();
    const std::string bytes = std::string("new ") + name;
    ASSERT_TRUE(file.WriteAll(bytes.data(), bytes.size(), ec));
    ASSERT_TRUE(file.Close(ec));
  }
  outputs.RemoveOnCommit(EnginePath(folder / "old.000"));
  outputs.RemoveOnCommit(EnginePath(folder / "absent.000"));
}

TEST(PendingOutputs, NameToRemoveGoesWithTheOutputsInPlace) {
  ScratchFolder folder;
  WriteFile(folder / "old.000", "stale list");
  WriteFile(folder / "a.002", "earlier piece two");
  PendingOutputs outputs(EnginePath(folder.path()) + Fonctions::kSeparator);
  Prepare(folder, outputs);
  std::string failed;
  ASSERT_TRUE(outputs.Commit(failed)) << failed;
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.000", "a.001", "a.002"}));
  EXPECT_EQ(ReadFile(folder / "a.000"), "new a.000");
  EXPECT_EQ(ReadFile(folder / "a.002"), "new a.002");
}

#ifndef _WIN32
TEST(PendingOutputs, NameToRemoveComesBackWhenAnOutputFails) {
  ScratchFolder folder;
  WriteFile(folder / "old.000", "stale list");
  WriteFile(folder / "a.001", "earlier piece one");
  WriteFile(folder / "a.002", "earlier piece two");
  const Contents before = ContentsOf(folder.path());
  PendingOutputs outputs(EnginePath(folder.path()) + Fonctions::kSeparator);
  Prepare(folder, outputs);
  std::string failed;
  {
    const ImmutableFile blocked(folder / "a.002");
    if (!blocked.IsSet()) {
      GTEST_SKIP() << "no immutable flag here";
    }
    EXPECT_FALSE(outputs.Commit(failed));
  }
  EXPECT_EQ(failed, EnginePath(folder / "a.002"));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}
#endif

}  // namespace
}  // namespace morcelo_test

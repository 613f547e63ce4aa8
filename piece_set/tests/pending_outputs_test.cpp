// PendingOutputs on its own, for what a split does not show yet: a final name removed in the same
// all-or-nothing step as the outputs are put in place (a stale list of checksums, say).
#include <gtest/gtest.h>

#include "file_io.h"
#include "file_stamp.h"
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

// A stamp is kept by the renames a commit makes, a move aside and a replacement, on this volume
// too, and a write of another length changes it.
TEST(PendingOutputs, AStampIsKeptByRenamesAndChangedByAWrite) {
  ScratchFolder folder;
  WriteFile(folder / "new.tmp", "new piece two");
  WriteFile(folder / "a.002", "earlier piece two");
  const std::optional<Fonctions::FileStamp> stamp =
      Fonctions::io::StampOf(EnginePath(folder / "new.tmp"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->length, 13u);
  std::error_code ec;
  ASSERT_TRUE(
      Fonctions::io::Move(EnginePath(folder / "new.tmp"), EnginePath(folder / "b.tmp"), ec));
  ASSERT_TRUE(
      Fonctions::io::Replace(EnginePath(folder / "b.tmp"), EnginePath(folder / "a.002"), ec));
  const std::optional<Fonctions::FileStamp> renamed =
      Fonctions::io::StampOf(EnginePath(folder / "a.002"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, *stamp);
  WriteFile(folder / "a.002", "new piece two, written again");
  EXPECT_FALSE(
      Fonctions::io::SameStamp(*stamp, *Fonctions::io::StampOf(EnginePath(folder / "a.002"))));
  // The volume of a scratch folder keeps its files' numbers.
  EXPECT_TRUE(Fonctions::io::KeepsFileNumbers(EnginePath(folder.path())));
}

#ifndef _WIN32
// With the new files named in the journal by their numbers, or by their stamps as where numbers
// do not last: a.000, which had no earlier file, goes again by either.
TEST(PendingOutputs, NameToRemoveComesBackWhenAnOutputFails) {
  for (const bool stamped : {false, true}) {
    SCOPED_TRACE(stamped ? "by stamps" : "by numbers");
    ScratchFolder folder;
    WriteFile(folder / "old.000", "stale list");
    WriteFile(folder / "a.001", "earlier piece one");
    WriteFile(folder / "a.002", "earlier piece two");
    const Contents before = ContentsOf(folder.path());
    PendingOutputs outputs(EnginePath(folder.path()) + Fonctions::kSeparator);
    if (stamped) {
      outputs.StampNewFiles();
    }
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
}
#endif

}  // namespace
}  // namespace morcelo_test

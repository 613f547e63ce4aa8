// An open file keeps naming the file it opened, whatever its path holds since, through each of
// its handles, and names nothing once closed or moved from.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "file_io.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace io = Fonctions::io;

TEST(FileIdentity, AnOpenFileNamesTheFileItOpenedThroughEveryHandle) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "first");
  WriteFile(folder / "b.bin", "second");
  const std::string a = EnginePath(folder / "a.bin");
  const std::optional<io::FileIdentity> first = io::IdentityOf(a);
  const std::optional<io::FileIdentity> second = io::IdentityOf(EnginePath(folder / "b.bin"));
  ASSERT_TRUE(first && second && *first != *second);

  std::error_code ec;
  io::File opened = io::File::OpenForReading(a, ec);
  ASSERT_TRUE(opened.IsOpen()) << ec.message();
  // The path now names another file: the open one is still the first, before and after it was
  // asked once.
  fs::rename(folder / "b.bin", folder / "a.bin");
  EXPECT_EQ(io::IdentityOf(a), second);
  EXPECT_EQ(opened.Identity(), first);
  EXPECT_EQ(opened.Identity(), first);
  io::File twin = opened.Duplicate(ec);
  ASSERT_TRUE(twin.IsOpen()) << ec.message();
  EXPECT_EQ(twin.Identity(), first);

  io::File moved = std::move(opened);
  EXPECT_EQ(moved.Identity(), first);
  EXPECT_EQ(opened.Identity(), std::nullopt);  // NOLINT(bugprone-use-after-move): what is left
  ASSERT_TRUE(moved.Close(ec)) << ec.message();
  EXPECT_EQ(moved.Identity(), std::nullopt);
  EXPECT_EQ(twin.Identity(), first);

  // Handles assigned again name their new file, not the one they held.
  twin = io::File::OpenForReading(a, ec);
  EXPECT_EQ(twin.Identity(), second);
}

TEST(FileIdentity, AFileWithoutANameIsTheOneItsNameLaterGivesAndItsKeepersToo) {
  ScratchFolder folder;
  std::error_code ec;
  std::string temporary;
  io::File file = io::File::CreateTransient(EnginePath(folder.path()) + "/", temporary, ec);
  ASSERT_TRUE(file.IsOpen()) << ec.message();
  const std::optional<io::FileIdentity> before = file.Identity();
  ASSERT_TRUE(before);
  io::File keeper = file.Duplicate(ec);
  EXPECT_EQ(keeper.Identity(), before);
  ASSERT_TRUE(file.Keep(EnginePath(folder.path()) + "/", temporary, ec)) << ec.message();
  EXPECT_EQ(io::IdentityOf(temporary), before);
  // Another file created in its place is another file.
  std::string other;
  io::File next = io::File::CreateTransient(EnginePath(folder.path()) + "/", other, ec);
  ASSERT_TRUE(next.IsOpen()) << ec.message();
  EXPECT_NE(next.Identity(), before);
}

}  // namespace
}  // namespace morcelo_test

// One command per folder on Windows: the hidden lock file, held without sharing and gone with its
// handle.
#include "windows_test_support.h"

namespace morcelo_test {
namespace {

const char kLockFile[] = ".morcelo-lock";

TEST(WindowsFolderLock, HiddenLockFileHeldWithoutSharingAndGoneAfterwards) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB, 20));
  RecordingHost host;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  DWORD otherOpener = 0;
  host.onTurn = [&](RecordingHost& h) {
    if (h.turns == 2) {
      attributes = AttributesOf(folder / kLockFile);
      const OtherHandle other(folder / kLockFile, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
      otherOpener = other.IsOpen() ? 0 : other.Error();
    }
  };
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone}));
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(otherOpener, DWORD{ERROR_SHARING_VIOLATION});
  EXPECT_FALSE(fs::exists(folder / kLockFile));
}

// Access to the lock file denied, where it is there, is another command's too: Windows denies
// it while the other command's lock file is being deleted. (Wine does not; here the lock's name
// is taken by a folder, which no command can open as its lock either.)
TEST(WindowsFolderLock, AccessDeniedToAListedLockFileIsABusyFolder) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB, 27));
  fs::create_directory(folder / kLockFile);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kBusyTitle), std::string(msg::kBusy)}}));
  EXPECT_FALSE(fs::exists(folder / "a.001"));
}

// A power cut leaves the lock file behind, hidden; it holds nothing once nobody has it open.
TEST(WindowsFolderLock, LockFileLeftByAPowerCutDoesNotHoldTheFolder) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB, 21));
  WriteFile(folder / kLockFile, "");
  ASSERT_TRUE(::SetFileAttributesW((folder / kLockFile).c_str(), FILE_ATTRIBUTE_HIDDEN));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone}));
  EXPECT_FALSE(fs::exists(folder / kLockFile));
}

}  // namespace
}  // namespace morcelo_test

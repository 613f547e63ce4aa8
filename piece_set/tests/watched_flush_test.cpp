// The wait for the device with a watch: the flushes' outcome, and a stop that ends the wait while
// a flush still holds on.
#include "watched_flush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "test_support.h"

#ifdef __linux__
#include "stalling_file_system.h"
#endif

namespace {

using Fonctions::FileToFlush;
using Fonctions::FlushOutcome;
using Fonctions::FlushWhileWatching;
using Fonctions::io::File;
using morcelo_test::EnginePath;
using morcelo_test::ScratchFolder;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

FileToFlush Written(const ScratchFolder& folder, const std::string& name,
                    const std::string& bytes) {
  std::error_code ec;
  File file = File::CreateNew(EnginePath(folder / name), ec);
  EXPECT_TRUE(file.WriteAll(bytes.data(), bytes.size(), ec)) << ec.message();
  return {std::move(file), bytes.size()};
}

TEST(WatchedFlush, FlushesAndClosesEveryFile) {
  ScratchFolder folder;
  std::vector<FileToFlush> files;
  files.push_back(Written(folder, "a", "first"));
  files.push_back(Written(folder, "b", "second"));
  std::uint64_t lastSeen = 0;
  const FlushOutcome outcome = FlushWhileWatching(std::move(files), [&](std::uint64_t onDevice) {
    lastSeen = onDevice;
    return true;
  });
  EXPECT_EQ(outcome.result, FlushOutcome::Result::kFlushed);
  EXPECT_LE(lastSeen, 11u);
  EXPECT_EQ(morcelo_test::ReadFile(folder / "b"), "second");
}

#ifdef __linux__
using morcelo_test::StallingFileSystem;

FileToFlush OnStallingFileSystem(const StallingFileSystem& stalling) {
  std::error_code ec;
  File file = File::OpenForReading(EnginePath(stalling.File()), ec);
  EXPECT_TRUE(file.IsOpen()) << ec.message();
  return {std::move(file), 4096};
}

// The device answers a flush with an I/O error: the outcome names that file, the later ones are
// flushed all the same.
TEST(WatchedFlush, NamesTheFirstFileWhoseFlushFailed) {
  StallingFileSystem failing(4096, 4096, StallingFileSystem::Flushes::kFailing);
  if (!failing.Mounted()) {
    GTEST_SKIP() << "no FUSE file system here (needs root and /dev/fuse)";
  }
  ScratchFolder folder;
  std::vector<FileToFlush> files;
  files.push_back(Written(folder, "a", "first"));
  files.push_back(OnStallingFileSystem(failing));
  files.push_back(Written(folder, "c", "third"));
  const FlushOutcome outcome =
      FlushWhileWatching(std::move(files), [](std::uint64_t) { return true; });
  EXPECT_EQ(outcome.result, FlushOutcome::Result::kFailed);
  EXPECT_EQ(outcome.failed, 1u);
}

// A device that holds a flush for good: the watch keeps its pace all the while, and once it
// says stop the wait ends at once, the flush still held.
TEST(WatchedFlush, AStopEndsTheWaitWhileAFlushIsHeld) {
  StallingFileSystem stalling(4096, 4096, StallingFileSystem::Flushes::kStalled);
  if (!stalling.Mounted()) {
    GTEST_SKIP() << "no FUSE file system here (needs root and /dev/fuse)";
  }
  ScratchFolder folder;
  std::vector<FileToFlush> files;
  files.push_back(Written(folder, "a", "first"));
  files.push_back(OnStallingFileSystem(stalling));
  files.push_back(Written(folder, "c", "third"));
  const Clock::time_point start = Clock::now();
  const milliseconds stopAfter{300};
  Clock::time_point lastWatch = start;
  Clock::duration longestGap{};
  std::uint64_t lastSeen = 0;
  const FlushOutcome outcome = FlushWhileWatching(std::move(files), [&](std::uint64_t onDevice) {
    const Clock::time_point now = Clock::now();
    longestGap = std::max(longestGap, now - lastWatch);
    lastWatch = now;
    lastSeen = onDevice;
    return now - start < stopAfter;
  });
  const Clock::duration waited = Clock::now() - start;

  EXPECT_EQ(outcome.result, FlushOutcome::Result::kStopped);
  EXPECT_EQ(stalling.StalledFlushes(), 1);
  // The held file's data are written back; only its flush, the last step, is held.
  EXPECT_EQ(lastSeen, 5u + 4096u) << "the third file was never flushed";
  EXPECT_LT(waited, stopAfter + milliseconds(100));
  EXPECT_LT(longestGap, milliseconds(50));
}
#endif

}  // namespace

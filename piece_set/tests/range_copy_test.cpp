#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "fonctions.h"
#include "messages.h"
#include "range_copy.h"
#include "recording_host.h"
#ifdef __linux__
#include "small_disk.h"
#endif
#include "test_support.h"

namespace morcelo_test {
namespace {

using Fonctions::CopyOptions;
using Fonctions::CopyResult;
using Fonctions::RangeCopier;
namespace io = Fonctions::io;

// Copies [offset, offset + length) of `from` behind `prefix` in a new file `to`.
CopyResult CopyInto(const fs::path& from, std::uint64_t offset, std::uint64_t length,
                    const fs::path& to, const std::string& prefix, RangeCopier& copier,
                    const RangeCopier::ChunkDone& chunkDone = {}) {
  std::error_code ec;
  io::File source = io::File::OpenForReading(EnginePath(from), ec);
  std::string temporary;
  io::File target = io::File::CreateHidden(EnginePath(to.parent_path()) + "/",
                                           io::HiddenKind::kTemporary, temporary, ec);
  EXPECT_TRUE(source.IsOpen() && target.IsOpen());
  target.WriteAll(prefix.data(), prefix.size(), ec);
  const CopyResult result = copier.Copy(source, offset, length, target, prefix.size(), chunkDone);
  EXPECT_TRUE(target.Flush(ec) && target.Close(ec));
  fs::rename(fs::path(FromUtf8(temporary)), to);
  return result;
}

TEST(RangeCopy, EveryChunkSizeCopiesTheExactRange) {
  ScratchFolder folder;
  const std::string source = PatternBytes(10'000);
  WriteFile(folder / "source", source);
  for (const bool kernel : {true, false}) {
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      SCOPED_TRACE((kernel ? "kernel " : "buffered ") + std::to_string(chunk));
      RangeCopier copier(
          CopyOptions{.kernelChunk = chunk, .bufferSize = chunk, .useKernelCopy = kernel});
      std::uint64_t lastDone = 0;
      int chunks = 0;
      auto count = [&](std::uint64_t done) {
        EXPECT_GT(done, lastDone);
        lastDone = done;
        ++chunks;
        return true;
      };
      // 4100 and 4 share their place within a page, so the kernel may copy between them.
      ASSERT_EQ(CopyInto(folder / "source", 4100, 5000, folder / "copy", "head", copier, count),
                CopyResult::kDone);
      EXPECT_EQ(ReadFile(folder / "copy"), "head" + source.substr(4100, 5000));
      EXPECT_EQ(lastDone, 5000u);
      EXPECT_GE(chunks, static_cast<int>(5000 / chunk));
#ifdef __linux__
      EXPECT_EQ(copier.UsedKernelCopy(), kernel);
#endif
    }
  }
}

TEST(RangeCopy, SourceLaggingBehindTheTargetInAPageGoesThroughTheBuffer) {
  ScratchFolder folder;
  const std::string source = PatternBytes(30'000);
  WriteFile(folder / "source", source);
  struct Case {
    std::uint64_t sourceOffset;
    std::string prefix;
    bool kernel;
  };
  const Case cases[] = {
      {0, "12345678", false},  // the split's piece 1, behind its header
      {8, "", true},           // the join's piece 1
      {8192, "", true},
      {4100, "head", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceOffset) + " behind " + c.prefix);
    RangeCopier copier(CopyOptions{.kernelChunk = 1000, .bufferSize = 333});
    ASSERT_EQ(
        CopyInto(folder / "source", c.sourceOffset, 12'000, folder / "copy", c.prefix, copier),
        CopyResult::kDone);
    EXPECT_EQ(ReadFile(folder / "copy"), c.prefix + source.substr(c.sourceOffset, 12'000));
#ifdef __linux__
    EXPECT_EQ(copier.UsedKernelCopy(), c.kernel);
#endif
  }
}

TEST(RangeCopy, StopsWhenAskedBetweenChunks) {
  ScratchFolder folder;
  WriteFile(folder / "source", PatternBytes(1000));
  RangeCopier copier(CopyOptions{.kernelChunk = 100, .bufferSize = 100});
  EXPECT_EQ(CopyInto(folder / "source", 0, 1000, folder / "copy", "", copier,
                     [](std::uint64_t done) { return done < 300; }),
            CopyResult::kStopped);
  EXPECT_EQ(fs::file_size(folder / "copy"), 300u);
}

TEST(RangeCopy, SourceShorterThanTheRangeIsAReadFailure) {
  ScratchFolder folder;
  WriteFile(folder / "source", PatternBytes(1000));
  for (const bool kernel : {true, false}) {
    RangeCopier copier(CopyOptions{.kernelChunk = 64, .bufferSize = 64, .useKernelCopy = kernel});
    EXPECT_EQ(CopyInto(folder / "source", 500, 600, folder / "copy", "", copier),
              CopyResult::kReadFailed);
  }
}

#ifdef __linux__
// Between a tmpfs and another file system the kernel refuses the copy (EXDEV); the buffered copy
// takes over and the data arrive all the same.
TEST(RangeCopy, FallsBackWhenTheKernelRefuses) {
  const SmallDisk mountPoint(1 << 20);
  if (!mountPoint.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ScratchFolder elsewhere;
  const std::string source = PatternBytes(50'000);
  WriteFile(mountPoint / "source", source);
  RangeCopier copier(CopyOptions{.kernelChunk = 4096, .bufferSize = 1000});
  EXPECT_EQ(CopyInto(mountPoint / "source", 0, source.size(), elsewhere / "copy", "", copier),
            CopyResult::kDone);
  EXPECT_EQ(ReadFile(elsewhere / "copy"), source);
  struct statfs here {
  }, there{};
  statfs(mountPoint.path().c_str(), &here);
  statfs(elsewhere.path().c_str(), &there);
  if (here.f_type != there.f_type) {
    EXPECT_FALSE(copier.UsedKernelCopy());
  }
}
#endif

#ifdef __linux__
// Every progress the engine shows while it copies.
class ProgressRecorder : public RecordingHost {
 public:
  void ShowProgress(std::uint64_t done, std::uint64_t total) override {
    RecordingHost::ShowProgress(done, total);
    if (done < total) {
      during.push_back(done);
    }
  }
  std::vector<std::uint64_t> during;
};

// A tmpfs keeps its files in memory, an ext4 disk does not. There a split's bytes are as far as
// they go once copied: the progress shown, the bytes on the "device", follows the copy with
// nothing to wait for, and the split ends as anywhere.
TEST(WriteBackInMemory, TheProgressFollowsTheCopy) {
  const SmallDisk tmpfs(std::uint64_t{64} << 20);
  if (!tmpfs.Mounted()) {
    GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  }
  EXPECT_TRUE(io::KeepsFilesInMemory(EnginePath(tmpfs.path())));
  if (const SmallDisk ext4(std::uint64_t{16} << 20, SmallDisk::Kind::kExt4); ext4.Mounted()) {
    EXPECT_FALSE(io::KeepsFilesInMemory(EnginePath(ext4.path())));
  }
  const std::uint64_t length = (std::uint64_t{8} << 20) + 5;
  const std::string source = PatternBytes(length, 13);
  WriteFile(tmpfs / "x.bin", source);
  for (const unsigned workers : {1U, 3U}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    ProgressRecorder host;
    Fonctions::SplitFile(EnginePath(tmpfs / "x.bin"), 512, host, CopyOptions{.workers = workers});
    EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(Fonctions::messages::kDoneTitle),
                                               std::string(Fonctions::messages::kSplitDone)}}));
    // One worker shows the progress as each piece begins; several, every 20 ms.
    const bool moved = std::any_of(host.during.begin(), host.during.end(),
                                   [](std::uint64_t done) { return done > 0; });
    EXPECT_TRUE(moved || workers > 1) << "the progress stayed at nothing until the end";
    EXPECT_EQ(ReadFile(tmpfs / "x.017"), source.substr(16 * 512 * 1024));
  }
  // The join writes its copy there the same way, and flushes it with nothing to wait for.
  ProgressRecorder host;
  Fonctions::JoinPieces(EnginePath(tmpfs / "x.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(Fonctions::messages::kDoneTitle),
                                             std::string(Fonctions::messages::kJoinDone)}}));
  EXPECT_TRUE(std::any_of(host.during.begin(), host.during.end(), [](std::uint64_t done) {
    return done > 0;
  })) << "the join's progress stayed at nothing until the end";
  EXPECT_TRUE(ReadFile(tmpfs / "x_Copie.bin") == source) << "the copy differs from the source";
}
#endif

}  // namespace
}  // namespace morcelo_test

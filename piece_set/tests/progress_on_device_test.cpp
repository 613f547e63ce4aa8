// The progress of a split or a join on a disk whose device writes back what the page cache hands
// it, slowly: what the host is shown never runs ahead of what the device has written by more
// than one range of write-back, and it moves as the device writes, not only at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fonctions.h"
#include "messages.h"
#include "slow_disk.h"
#include "test_support.h"

namespace {

using morcelo_test::EnginePath;
using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::SlowDisk;
using std::chrono::milliseconds;

// Four ranges to a piece, seven pieces.
constexpr std::uint64_t kRange = std::uint64_t{256} << 10;
constexpr std::uint64_t kPieceKB = 1024;
constexpr std::uint64_t kSourceLength = 6 * (kPieceKB << 10) + 12345;
// About 0.6 s for the source: long beside a range's time, short for a test.
constexpr std::uint64_t kDeviceRate = 12'000'000;

// What the host was shown, beside what the device had written at that moment.
struct Sample {
  std::uint64_t shown = 0;
  std::uint64_t written = 0;
  bool flushing = false;
};

class DeviceWatchingHost : public Fonctions::Host {
 public:
  // What the device wrote before counts for nothing.
  explicit DeviceWatchingHost(const SlowDisk& disk) : disk_(disk), before_(disk.Written()) {}
  void DoEvents() override {}
  void ShowMessage(Fonctions::MessageKind, const std::string&, const std::string& sText) override {
    messages.push_back(sText);
  }
  bool StopRequested() override { return false; }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override {
    if (done < total) {
      samples.push_back({done, disk_.Written() - before_, false});
    }
  }
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t) override {
    samples.push_back({onDevice, disk_.Written() - before_, true});
  }

  std::vector<std::string> messages;
  std::vector<Sample> samples;

 private:
  const SlowDisk& disk_;
  std::uint64_t before_;
};

struct Command {
  const char* name;
  unsigned workers;
  bool join;
};

void PrintTo(const Command& command, std::ostream* out) {
  *out << command.name;
}

class ProgressOnDevice : public ::testing::TestWithParam<Command> {};

TEST_P(ProgressOnDevice, NeverRunsAheadOfTheDeviceByMoreThanARange) {
  SlowDisk disk(milliseconds(5), kDeviceRate);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "no FUSE file system here (needs root and /dev/fuse)";
  }
  if (!disk.WriteBackWaitsForTheDevice()) {
    GTEST_SKIP() << "this kernel ends a FUSE page's write-back before the device answers";
  }
  const Command command = GetParam();
  ScratchFolder folder;
  const std::string source = PatternBytes(kSourceLength, 7);
  morcelo_test::WriteFile(folder / "a.bin", source);
  Fonctions::CopyOptions options;
  options.writeBackStep = kRange;
  options.workers = command.workers;
  DeviceWatchingHost host(disk);
  if (command.join) {
    DeviceWatchingHost splitting(disk);
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), kPieceKB, splitting, options);
    ASSERT_EQ(splitting.messages,
              std::vector<std::string>{std::string(Fonctions::messages::kSplitDone)});
    Fonctions::JoinPieces(EnginePath(folder / "a.001"), host, options, EnginePath(disk.path()));
    ASSERT_EQ(host.messages, std::vector<std::string>{std::string(Fonctions::messages::kJoinDone)});
    EXPECT_TRUE(ReadFile(disk / "a_Copie.bin") == source);
  } else {
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), kPieceKB, host, options, {},
                         EnginePath(disk.path()));
    ASSERT_EQ(host.messages,
              std::vector<std::string>{std::string(Fonctions::messages::kSplitDone)});
    EXPECT_TRUE(ReadFile(disk / "a.007") == source.substr(6 * kPieceKB * 1024));
  }

  std::set<std::uint64_t> between;  // the shares shown between none and all
  for (const Sample& sample : host.samples) {
    EXPECT_LE(sample.shown, sample.written + kRange)
        << (sample.flushing ? "while flushing" : "while copying");
    if (sample.shown > 0 && sample.shown < kSourceLength) {
      between.insert(sample.shown);
    }
  }
  // Two shares at least between none and all: a progress that waits for the end shows none. More
  // depends on how the scheduler spreads the host's turns (under the sanitizers, three were seen).
  EXPECT_GE(between.size(), 2u) << "the progress did not follow the device";
}

// The device fails the write-back of every byte, or of the first write only, which the watch
// learns of long before the flush: the command names a file it could not write and puts nothing
// in place, whichever of the watch and the flush learnt of the failure.
TEST_P(ProgressOnDevice, AFailedWriteBackFailsTheCommand) {
  const Command command = GetParam();
  for (const std::uint64_t failing : {UINT64_MAX, std::uint64_t{1}}) {
    SCOPED_TRACE(failing == 1 ? "the first write fails" : "every write fails");
    SlowDisk disk(milliseconds(5), kDeviceRate);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "no FUSE file system here (needs root and /dev/fuse)";
    }
    ScratchFolder folder;
    morcelo_test::WriteFile(folder / "a.bin", PatternBytes(kSourceLength, 7));
    Fonctions::CopyOptions options;
    options.writeBackStep = kRange;
    options.workers = command.workers;
    DeviceWatchingHost host(disk);
    std::vector<std::string> unwritable;  // what the message may name
    if (command.join) {
      DeviceWatchingHost splitting(disk);
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), kPieceKB, splitting, options);
      disk.FailWrites(failing);
      Fonctions::JoinPieces(EnginePath(folder / "a.001"), host, options, EnginePath(disk.path()));
      unwritable.push_back(Fonctions::messages::Unwritable("a_Copie.bin"));
    } else {
      disk.FailWrites(failing);
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), kPieceKB, host, options, {},
                           EnginePath(disk.path()));
      for (int n = 1; n <= 7; ++n) {
        unwritable.push_back(Fonctions::messages::Unwritable("a.00" + std::to_string(n)));
      }
    }
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(std::find(unwritable.begin(), unwritable.end(), host.messages.front()),
              unwritable.end())
        << host.messages.front();
    EXPECT_TRUE(ScratchFolder(disk.path()).Names().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, ProgressOnDevice,
                         ::testing::Values(Command{"split_alone", 1, false},
                                           Command{"split_on_four_workers", 4, false},
                                           Command{"join", 1, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

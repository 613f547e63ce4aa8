// Real write failures: a file-size limit that the kernel enforces, a file system that fills up,
// and a read-only one. Afterwards the source and the earlier set are intact and no temporary is
// left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

#ifndef _WIN32

namespace msg = Fonctions::messages;
constexpr std::uint64_t kKB = 1024;

Shown Unwritable(const char* name) {
  return {std::string(msg::kUnwritableTitle), msg::Unwritable(name)};
}

const Fonctions::CopyOptions kRoads[] = {
    Fonctions::CopyOptions{},
    Fonctions::CopyOptions{.useKernelCopy = false},
};

// While it lives, no file of this process may grow beyond `bytes`: writes past it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

struct SetUpFolder {
  ScratchFolder folder;
  std::string source = PatternBytes(10 * kKB, 5);
  SetUpFolder() {
    WriteFile(folder / "a.bin", source);
    WriteFile(folder / "a.001", "bin  002old one");
    WriteFile(folder / "a.002", "old two");
    WriteFile(folder / "a_Copie.bin", "old copy");
  }
  void ExpectUntouched() const {
    EXPECT_EQ(ReadFile(folder / "a.bin"), source);
    EXPECT_EQ(ReadFile(folder / "a.001"), "bin  002old one");
    EXPECT_EQ(ReadFile(folder / "a.002"), "old two");
    EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), "old copy");
    EXPECT_FALSE(fs::exists(folder / "a.003"));
    EXPECT_TRUE(folder.Leftovers().empty());
  }
};

TEST(WriteFailure, FileSizeLimitStopsTheSplit) {
  for (const Fonctions::CopyOptions& road : kRoads) {
    for (const rlim_t limit : {rlim_t{4}, rlim_t{3 * kKB}, rlim_t{4 * kKB + 7}}) {
      SCOPED_TRACE(std::to_string(limit) + (road.useKernelCopy ? " kernel" : " buffered"));
      SetUpFolder setUp;
      RecordingHost host;
      {
        FileSizeLimit guard(limit);
        Fonctions::SplitFile(EnginePath(setUp.folder / "a.bin"), 4, host, road);
      }
      EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a.001")});
      setUp.ExpectUntouched();
    }
  }
}

TEST(WriteFailure, FileSizeLimitStopsTheJoin) {
  for (const Fonctions::CopyOptions& road : kRoads) {
    SetUpFolder setUp;
    RecordingHost host;
    WriteFile(setUp.folder / "b.001", "bin  002" + setUp.source);
    WriteFile(setUp.folder / "b.002", setUp.source);
    {
      FileSizeLimit guard(15 * kKB);
      Fonctions::JoinPieces(EnginePath(setUp.folder / "b.001"), host, road);
    }
    EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("b_Copie.bin")});
    EXPECT_FALSE(fs::exists(setUp.folder / "b_Copie.bin"));
    setUp.ExpectUntouched();
  }
}

// A small tmpfs of its own; needs the right to mount, so it runs as root (as CI does).
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string options = "size=" + std::to_string(kSize);
    if (mount("morcelo-test", scratch_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      umount2(scratch_.path().c_str(), MNT_DETACH);
    }
  }
  void MakeReadOnly() {
    ASSERT_EQ(mount(nullptr, scratch_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  static constexpr std::uint64_t kSize = 256 * kKB;
  ScratchFolder scratch_;
  bool mounted_ = false;
};

TEST_F(SmallFileSystem, SplitThatFillsTheDisk) {
  ScratchFolder folder(scratch_.path());
  const std::string source = PatternBytes(100 * kKB, 8);
  WriteFile(folder / "a.bin", source);
  WriteFile(folder / "a.001", "bin  002old one");
  WriteFile(folder / "a.002", "old two");
  WriteFile(folder / "filler", std::string(100 * kKB, 'f'));
  RecordingHost host;
  // The temporaries are gone already while the user reads the message: the disk has room again.
  std::vector<std::string> hiddenAtMessage{"not shown"};
  host.onMessage = [&] { hiddenAtMessage = folder.Leftovers(); };
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host);
  EXPECT_EQ(hiddenAtMessage, std::vector<std::string>{});
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].title, msg::kUnwritableTitle);
  EXPECT_TRUE(host.shown[0].text.starts_with(" impossible d'écrire le fichier a.00"));
  EXPECT_EQ(ReadFile(folder / "a.bin"), source);
  EXPECT_EQ(ReadFile(folder / "a.001"), "bin  002old one");
  EXPECT_EQ(ReadFile(folder / "a.002"), "old two");
  EXPECT_TRUE(folder.Leftovers().empty());
}

TEST_F(SmallFileSystem, JoinThatFillsTheDisk) {
  ScratchFolder folder(scratch_.path());
  const std::string data = PatternBytes(60 * kKB, 9);
  WriteFile(folder / "a.001", "bin  002" + data);
  WriteFile(folder / "a.002", data);
  WriteFile(folder / "a_Copie.bin", "old copy");
  WriteFile(folder / "filler", std::string(60 * kKB, 'f'));
  RecordingHost host;
  std::vector<std::string> hiddenAtMessage{"not shown"};
  host.onMessage = [&] { hiddenAtMessage = folder.Leftovers(); };
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(hiddenAtMessage, std::vector<std::string>{});
  EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a_Copie.bin")});
  EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), "old copy");
  EXPECT_TRUE(folder.Leftovers().empty());
}

TEST_F(SmallFileSystem, ReadOnlyFolder) {
  ScratchFolder folder(scratch_.path());
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB));
  WriteFile(folder / "b.001", "bin  001data");
  MakeReadOnly();
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "b.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable("a.001"), Unwritable("b_Copie.bin")}));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bin", "b.001"}));
}

#endif

}  // namespace
}  // namespace morcelo_test

// Real write failures: a file-size limit that the kernel enforces, a file system that fills up,
// and a read-only one. Afterwards the source and the earlier set are intact and no temporary is
// left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#endif

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "small_disk.h"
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

// FAT's largest file, 4 GiB less one byte, as the process's file-size limit: the join of a set of
// 4 GiB (pieces that take no room) is refused before it writes anything, in the first second,
// instead of failing on its last byte.
TEST(WriteFailure, ACopyLongerThanTheLargestFileIsRefusedAtOnce) {
  ScratchFolder folder;
  constexpr std::uintmax_t kHalf = std::uintmax_t{2} << 30;
  WriteFile(folder / "big.001", "bin  002");
  fs::resize_file(folder / "big.001", kHalf + 8);
  WriteFile(folder / "big.002", "");
  fs::resize_file(folder / "big.002", kHalf);
  RecordingHost host;
  const auto start = std::chrono::steady_clock::now();
  {
    FileSizeLimit guard((rlim_t{4} << 30) - 1);
    Fonctions::JoinPieces(EnginePath(folder / "big.001"), host);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("big_Copie.bin")});
  EXPECT_LT(took.count(), 1.0);
  EXPECT_EQ(host.turns, 0) << "the copy began";
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"big.001", "big.002"}));
}

// A small tmpfs of its own; needs the right to mount, so it runs as root (as CI does).
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
  }
  SmallDisk disk_{256 * kKB};
};

// Another program fills the disk while the split writes its pieces: on tmpfs a write of piece 3
// fails, on ext4 already the room that piece 3 is given as it is created. Either way that piece
// is named, and the temporaries are gone already while the user reads the message, so that the
// disk has room again.
TEST(SmallDisks, SplitWhileTheDiskFillsUp) {
  for (const SmallDisk::Kind kind : {SmallDisk::Kind::kTmpfs, SmallDisk::Kind::kExt4}) {
    const bool ext4 = kind == SmallDisk::Kind::kExt4;
    SCOPED_TRACE(ext4 ? "ext4" : "tmpfs");
    const SmallDisk disk(ext4 ? 8 * kKB * kKB : 256 * kKB, kind);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here (needs root, and for ext4 a loop device)";
    }
    ScratchFolder folder(disk.path());
    const std::string source = PatternBytes(100 * kKB, 8);
    WriteFile(folder / "a.bin", source);
    WriteFile(folder / "a.001", "bin  002old one");
    WriteFile(folder / "a.002", "old two");
    RecordingHost host;
    host.onTurn = [&](RecordingHost& self) {
      if (self.turns == 3) {  // as piece 3 begins
        disk.FillUp("filler");
      }
    };
    std::vector<std::string> hiddenAtMessage{"not shown"};
    host.onMessage = [&] { hiddenAtMessage = folder.Leftovers(); };
    // One worker: piece 3 is the one that begins as the disk fills.
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host, {.workers = 1});
    EXPECT_EQ(hiddenAtMessage, std::vector<std::string>{});
    EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a.003")});
    EXPECT_EQ(host.causes,
              std::vector<std::error_code>{std::make_error_code(std::errc::no_space_on_device)});
    EXPECT_EQ(ReadFile(folder / "a.bin"), source);
    EXPECT_EQ(ReadFile(folder / "a.001"), "bin  002old one");
    EXPECT_EQ(ReadFile(folder / "a.002"), "old two");
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// A fresh set, whose pieces are linked to their names once all are written: another program
// leaves the disk just the room of the pieces as the split writes them, so that the journal
// cannot be written. No name appears, and the pieces, which never had one, are gone with the
// command's last hold on them.
TEST(SmallDisks, AFreshSplitWhoseJournalFindsTheDiskFull) {
  const SmallDisk disk(512 * kKB);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  constexpr std::uint64_t kPieceSize = 16 * kKB;
  const std::string source = PatternBytes(100 * kKB, 9);  // seven pieces, the last of 4 KB
  auto room = [](std::uint64_t length) {
    return (length + SmallDisk::kUnit - 1) / SmallDisk::kUnit * SmallDisk::kUnit;
  };
  std::uint64_t piecesRoom = room(kPieceSize + 8) + room(source.size() % kPieceSize);
  piecesRoom += (source.size() / kPieceSize - 1) * room(kPieceSize);
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    ScratchFolder folder(disk.path());
    WriteFile(folder / "a.bin", source);
    const std::uint64_t free = disk.FreeBytes();
    RecordingHost host;
    host.onTurn = [&](RecordingHost& self) {
      if (self.turns == 1) {  // once the split has checked its room; pieces may be written
        WriteFile(folder / "filler", std::string(free - piecesRoom, 'f'));
      }
    };
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host, {.workers = workers});
    EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a.001")});
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bin", "filler"}));
    EXPECT_EQ(ReadFile(folder / "a.bin"), source);
    EXPECT_TRUE(folder.Leftovers().empty());
    fs::remove(folder / "filler");
  }
}

// A disk that fills up as in SplitWhileTheDiskFillsUp, with several workers copying at once, and
// hashing what they copy for the list, one piece at a time or several together: whichever piece (or
// the list, after them) meets the full disk is named, the other workers stop, and every earlier
// file is as it was.
TEST(SmallDisks, SplitOnWorkersWhileTheDiskFillsUp) {
  using Together = Fonctions::CopyOptions::PiecesTogether;
  struct Case {
    SmallDisk::Kind kind;
    Fonctions::ChecksumList list;
    Together together;
  };
  const Case cases[] = {
      {SmallDisk::Kind::kTmpfs, Fonctions::ChecksumList::kLeaveOut, Together::kNever},
      {SmallDisk::Kind::kExt4, Fonctions::ChecksumList::kLeaveOut, Together::kNever},
      {SmallDisk::Kind::kTmpfs, Fonctions::ChecksumList::kWrite, Together::kNever},
      {SmallDisk::Kind::kExt4, Fonctions::ChecksumList::kWrite, Together::kNever},
      {SmallDisk::Kind::kTmpfs, Fonctions::ChecksumList::kWrite, Together::kAlways},
      {SmallDisk::Kind::kExt4, Fonctions::ChecksumList::kWrite, Together::kAlways},
  };
  for (const auto& [kind, list, together] : cases) {
    const bool ext4 = kind == SmallDisk::Kind::kExt4;
    const bool withList = list == Fonctions::ChecksumList::kWrite;
    SCOPED_TRACE(ext4 ? "ext4" : "tmpfs");
    SCOPED_TRACE(withList ? "with the list" : "without a list");
    SCOPED_TRACE(together == Together::kAlways ? "pieces copied together" : "one at a time");
    const SmallDisk disk(ext4 ? 8 * kKB * kKB : 2 * kKB * kKB, kind);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here (needs root, and for ext4 a loop device)";
    }
    ScratchFolder folder(disk.path());
    const std::string source = PatternBytes(ext4 ? 3 * kKB * kKB : 900 * kKB, 8);
    WriteFile(folder / "a.bin", source);
    WriteFile(folder / "a.001", "bin  002old one");
    WriteFile(folder / "a.002", "old two");
    RecordingHost host;
    host.onTurn = [&](RecordingHost& self) {
      if (together == Together::kAlways && self.turns == 1) {
        // Room for the first pieces, which go one at a time, and not for the batches after them.
        WriteFile(folder / "filler", std::string(disk.FreeBytes() - 200 * kKB, 'f'));
      } else if (together == Together::kNever && self.turns == 2) {
        disk.FillUp("filler");
      }
    };
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 16, host,
                         {.workers = 4, .piecesTogether = together, .laneChunk = 4 * kKB}, list);
    ASSERT_EQ(host.shown.size(), 1u);
    std::vector<Shown> onePieceNamed;
    for (std::uint64_t n = 1; n <= source.size() / (16 * kKB) + 1; ++n) {
      onePieceNamed.push_back(
          Unwritable(("a" + Fonctions::PieceSuffix(static_cast<int>(n))).c_str()));
    }
    if (withList) {
      onePieceNamed.push_back(Unwritable("a.000"));  // written last, once every piece is
    }
    EXPECT_NE(std::find(onePieceNamed.begin(), onePieceNamed.end(), host.shown[0]),
              onePieceNamed.end())
        << host.shown[0].text;
    EXPECT_EQ(ReadFile(folder / "a.bin"), source);
    EXPECT_EQ(ReadFile(folder / "a.001"), "bin  002old one");
    EXPECT_EQ(ReadFile(folder / "a.002"), "old two");
    EXPECT_FALSE(fs::exists(folder / "a.000"));
    // The other workers' batches were let go in the middle of their flush, which closes their
    // files, and with them their room, as soon as the system lets go of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!folder.Leftovers().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// On ext4 the copy is given its room as it is created: another program that fills the disk
// during the copy does not stop it.
TEST(SmallDisks, JoinWhileAnExt4DiskFillsUp) {
  const SmallDisk disk(8 * kKB * kKB, SmallDisk::Kind::kExt4);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount an ext4 image here (needs root and a loop device)";
  }
  ScratchFolder folder(disk.path());
  const std::string data = PatternBytes(600 * kKB, 9);
  WriteFile(folder / "a.001", "bin  002" + data);
  WriteFile(folder / "a.002", data);
  WriteFile(folder / "a_Copie.bin", "old copy");
  RecordingHost host;
  std::uint64_t freeAtPiece2 = 1;
  host.onTurn = [&](RecordingHost& self) {
    if (self.turns == 1) {
      disk.FillUp("filler");
    } else if (self.turns == 2) {
      freeAtPiece2 = disk.FreeBytes();
    }
  };
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(freeAtPiece2, 0u);
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)}}));
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == data + data);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A listed join whose copy meets a full tmpfs: the workers that wait for the copy's next bytes
// end with it, the copy is named, and nothing of it is left.
TEST(SmallDisks, AListedJoinWhileTheDiskFillsUp) {
  const SmallDisk disk(4 * kKB * kKB);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ScratchFolder folder(disk.path());
  WriteFile(folder / "a.bin", PatternBytes(1200 * kKB, 10));
  RecordingHost split;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 200, split, {},
                       Fonctions::ChecksumList::kWrite);
  ASSERT_EQ(split.shown,
            (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)}}));
  fs::remove(folder / "a.bin");
  RecordingHost host;
  host.onTurn = [&](RecordingHost& self) {
    if (self.turns == 2) {
      disk.FillUp("filler");
    }
  };
  const auto start = std::chrono::steady_clock::now();
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(host.shown, std::vector<Shown>{Unwritable("a_Copie.bin")});
  EXPECT_EQ(host.causes,
            std::vector<std::error_code>{std::make_error_code(std::errc::no_space_on_device)});
  EXPECT_FALSE(fs::exists(folder / "a_Copie.bin"));
  EXPECT_TRUE(folder.Leftovers().empty());
}

// The message keeps its text, the window's; the system's error comes beside it, for the command
// line to add.
TEST_F(SmallFileSystem, ReadOnlyFolder) {
  ScratchFolder folder(disk_.path());
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB));
  WriteFile(folder / "b.001", "bin  001data");
  disk_.MakeReadOnly();
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "b.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable("a.001"), Unwritable("b_Copie.bin")}));
  const std::error_code readOnly = std::make_error_code(std::errc::read_only_file_system);
  EXPECT_EQ(host.causes, (std::vector<std::error_code>{readOnly, readOnly}));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bin", "b.001"}));
}

#endif

}  // namespace
}  // namespace morcelo_test

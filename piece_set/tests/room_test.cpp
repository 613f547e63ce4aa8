// A command that the disk has no room for is refused before it writes anything, in the first
// second, with what it would need and what is left: "Erreur : espace insuffisant". The files it
// would replace count for nothing (they are kept until the new ones are in place), and room that
// is just enough is enough.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>

#ifdef __linux__
#include <sys/stat.h>

#include "small_disk.h"
#endif

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;

// A file of `length` bytes that begins with `start` and takes almost no room: the system's own
// resize is limited to 2 GiB on some (MinGW's).
void SparseFile(const fs::path& path, const std::string& start, std::uint64_t length) {
  WriteFile(path, start);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(length - 1));
  file.put('\0');
  if (!file.flush()) {
    throw std::runtime_error("cannot make the sparse file " + EnginePath(path));
  }
}

// A set of two pieces of 1 TiB each that take no room on the disk: no disk has room for their
// copy, and the join says so before it writes anything.
TEST(Room, ACopyLargerThanTheDiskIsRefusedBeforeAnythingIsWritten) {
  ScratchFolder folder;
  constexpr std::uintmax_t kPiece = std::uintmax_t{1} << 40;
  SparseFile(folder / "huge.001", "bin  002", kPiece + 8);
  SparseFile(folder / "huge.002", "", kPiece);
  RecordingHost host;
  Fonctions::JoinPieces(EnginePath(folder / "huge.001"), host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].title, msg::kNoRoomTitle);
  // What is left depends on the machine: a whole number of Mo.
  const std::string_view text = host.shown[0].text;
  const std::string_view start = " il faudrait 2097152 Mo libres dans ce dossier, il en reste ";
  const std::string_view left = text.starts_with(start) && text.ends_with(" Mo")
                                    ? text.substr(start.size(), text.size() - start.size() - 3)
                                    : std::string_view();
  EXPECT_TRUE(!left.empty() && left.find_first_not_of("0123456789") == std::string_view::npos)
      << host.shown[0].text;
  EXPECT_EQ(host.turns, 0) << "the copy began";
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"huge.001", "huge.002"}));
}

#ifdef __linux__

constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kMiB = kKB * kKB;
constexpr std::uint64_t kPage = SmallDisk::kUnit;

Shown NoRoom(const std::string& text) {
  return {std::string(msg::kNoRoomTitle), text};
}

const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};

// When the folder last changed: a file created there, even one removed since, changes it.
std::chrono::nanoseconds ChangedAt(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    throw std::runtime_error("cannot examine the folder");
  }
  return std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
}

struct RoomCase {
  const char* name;
  std::uint64_t diskBytes;
  Contents files;       // on the disk before the command
  std::string command;  // "split" (a.bin, 4 KB pieces), "split list" (and its list), "join" (a.001)
  Shown expected;
};

// On tmpfs every file takes whole pages, and the folder itself takes none.
std::vector<RoomCase> RoomCases() {
  const std::string page = PatternBytes(kPage, 3);
  const std::string header = "bin  002";
  return {
      // Pieces of 4104 (two pages), 4096 and 4096 bytes, and the journal that puts them in
      // place: 5 pages, left by the source's 3 on a disk of 8.
      {"split, room just enough", 8 * kPage, {{"a.bin", page + page + page}}, "split", kSplitDone},
      {"split, no room for the journal",
       7 * kPage,
       {{"a.bin", page + page + page}},
       "split",
       NoRoom(" il faudrait 1 Mo libres dans ce dossier, il en reste 0 Mo")},
      // With its checksum list: one page more.
      {"split with a list, room just enough",
       9 * kPage,
       {{"a.bin", page + page + page}},
       "split list",
       kSplitDone},
      {"split with a list, no room for the list",
       8 * kPage,
       {{"a.bin", page + page + page}},
       "split list",
       NoRoom(" il faudrait 1 Mo libres dans ce dossier, il en reste 0 Mo")},
      // A copy of 16 pages, left by the pieces' 9 and 8 on a disk of 33.
      {"join, room just enough",
       33 * kPage,
       {{"a.001", header + PatternBytes(8 * kPage, 4)}, {"a.002", PatternBytes(8 * kPage, 5)}},
       "join",
       kJoinDone},
      {"join, one byte short",
       33 * kPage,
       {{"a.001", header + PatternBytes(8 * kPage + 1, 4)}, {"a.002", PatternBytes(8 * kPage, 5)}},
       "join",
       NoRoom(" il faudrait 1 Mo libres dans ce dossier, il en reste 0 Mo")},
      // 40 MiB to cut on a disk of 64: 41 Mo of pieces in whole pages and 24 left.
      {"split, too full for the pieces",
       64 * kMiB,
       {{"a.bin", PatternBytes(40 * kMiB, 6)}},
       "split 1400",
       NoRoom(" il faudrait 41 Mo libres dans ce dossier, il en reste 24 Mo")},
      // The earlier copy of 20 MiB stays until the new one is in place: 3 Mo left, not 23.
      {"join, an earlier copy to replace",
       64 * kMiB,
       {{"a.001", header + PatternBytes(20 * kMiB, 7)},
        {"a.002", PatternBytes(20 * kMiB, 8)},
        {"a_Copie.bin", PatternBytes(20 * kMiB, 9)}},
       "join",
       NoRoom(" il faudrait 40 Mo libres dans ce dossier, il en reste 3 Mo")},
      // An earlier set of the same size: its pieces are kept until the new ones are in place.
      {"split, an earlier set to replace",
       64 * kMiB,
       {{"a.bin", PatternBytes(30 * kMiB, 10)},
        {"a.001", header + PatternBytes(15 * kMiB, 11)},
        {"a.002", PatternBytes(15 * kMiB, 12)}},
       "split 15360",
       NoRoom(" il faudrait 31 Mo libres dans ce dossier, il en reste 3 Mo")},
  };
}

TEST(Room, ACommandTheDiskHasNoRoomForIsRefusedBeforeItWrites) {
  for (const RoomCase& row : RoomCases()) {
    SCOPED_TRACE(row.name);
    SmallDisk disk(row.diskBytes);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    for (const auto& [name, bytes] : row.files) {
      WriteFile(disk / name, bytes);
    }
    const Contents before = ContentsOf(disk.path());
    const auto changedBefore = ChangedAt(disk.path());
    RecordingHost host;
    const auto start = std::chrono::steady_clock::now();
    if (row.command == "split list") {
      Fonctions::SplitFile(EnginePath(disk / "a.bin"), 4, host, {},
                           Fonctions::ChecksumList::kWrite);
    } else if (row.command.starts_with("split")) {
      const int sizeKB = row.command == "split" ? 4 : std::stoi(row.command.substr(6));
      Fonctions::SplitFile(EnginePath(disk / "a.bin"), sizeKB, host);
    } else {
      Fonctions::JoinPieces(EnginePath(disk / "a.001"), host);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(host.shown, std::vector<Shown>{row.expected});
    if (row.expected.title == msg::kNoRoomTitle) {
      std::cout << row.name << ": refused after " << took.count() * 1000 << " ms\n";
      EXPECT_LT(took.count(), 1.0);
      EXPECT_TRUE(ContentsOf(disk.path()) == before);
      EXPECT_EQ(ChangedAt(disk.path()), changedBefore) << "a file was created, then removed";
    }
    EXPECT_TRUE(LeftoversIn(disk.path()).empty());
  }
}

// The blocks ext4 keeps for the user its resuid names are counted out for everyone, root too:
// a root whose capabilities do not reach them (a container's) would pass the check and fail
// late, and one whose do would fill the room kept for others.
TEST(Room, BlocksKeptForAnotherUserAreNotCounted) {
  SmallDisk disk(16 * kMiB, SmallDisk::Kind::kExt4Reserved);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount an ext4 image here (needs root and a loop device)";
  }
  WriteFile(disk / "a.bin", PatternBytes(7 * kMiB, 13));
  const std::uint64_t available = disk.FreeBytes();
  ASSERT_LT(available, 7 * kMiB) << "the reserve left more room than the pieces need";
  const Contents before = ContentsOf(disk.path());
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(disk / "a.bin"), 1024, host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown.front().title, msg::kNoRoomTitle) << host.shown.front().text;
  EXPECT_TRUE(ContentsOf(disk.path()) == before);
}

#endif

}  // namespace
}  // namespace morcelo_test

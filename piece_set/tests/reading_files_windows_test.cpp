// Reading the source and the pieces on Windows: the sharing a source is opened with, offsets beyond
// four gibibytes, and the mark of the web carried from the source to the pieces and the copy.
#include "windows_test_support.h"

#include "file_io.h"

namespace morcelo_test {
namespace {

// Whether the scratch folder's volume keeps named streams (NTFS does; Wine's drives do not, and
// create a file of its own under a name with a ':').
bool KeepsNamedStreams(const fs::path& file) {
  const HANDLE handle = ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD flags = 0;
  const bool known =
      ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
  ::CloseHandle(handle);
  return known && (flags & FILE_NAMED_STREAMS) != 0;
}

// Pieces of a downloaded file keep its mark of the web, and so does the copy joined from a
// downloaded piece 1, so that SmartScreen and Protected View still see where the data came from.
// On a volume without named streams nothing is written for a mark, not even under a name with
// a ':', which would be a file of its own there.
TEST(WindowsFiles, TheMarkOfTheWebGoesFromTheSourceToThePiecesAndFromPieceOneToTheCopy) {
  const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://exemple.fr/a.zip\r\n";
  ScratchFolder folder;
  const std::string bytes = PatternBytes(3 * kKB, 31);
  WriteFile(folder / "a.zip", bytes);
  const bool streams = KeepsNamedStreams(folder / "a.zip");
  WriteFile(folder / "a.zip:Zone.Identifier", mark);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.zip"), 1, host);
  fs::remove(folder / "a.zip");
  WriteFile(folder / "a.001:Zone.Identifier", mark + "ReferrerUrl=https://exemple.fr/\r\n");
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a_Copie.zip"), bytes);
  if (streams) {
    EXPECT_EQ(ReadFile(folder / "a.003:Zone.Identifier"), mark);
    EXPECT_EQ(ReadFile(folder / "a_Copie.zip:Zone.Identifier"),
              mark + "ReferrerUrl=https://exemple.fr/\r\n");
  } else {
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"a.001", "a.001:Zone.Identifier", "a.002", "a.003",
                                        "a.zip:Zone.Identifier", "a_Copie.zip"}));
  }
}

// Offsets and lengths beyond 4 GiB, on a sparse file so that the test writes only a few bytes.
TEST(WindowsFiles, ReadsBeyondFourGibibytes) {
  ScratchFolder folder;
  const fs::path path = folder / "large.bin";
  constexpr std::uint64_t kAt = (std::uint64_t{1} << 32) + 5;
  WriteSparseAt(path, kAt, "xyz");
  std::error_code ec;
  Fonctions::io::File file = Fonctions::io::File::OpenForReading(EnginePath(path), ec);
  ASSERT_TRUE(file.IsOpen()) << ec.message();
  EXPECT_EQ(file.Length(ec), kAt + 3);
  EXPECT_EQ(Fonctions::io::LengthOfFile(EnginePath(path), ec), kAt + 3);
  char bytes[8] = {};
  EXPECT_EQ(file.ReadAt(bytes, sizeof bytes, kAt - 2, ec), 5u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(std::string(bytes, 5), std::string("\0\0xyz", 5));
}

// While the split reads its source, other programs may read, rename or delete it, but not
// change it.
TEST(WindowsFiles, SourceIsReadWithReadAndDeleteSharing) {
  ScratchFolder folder;
  const std::string bytes = PatternBytes(3 * kKB, 17);
  WriteFile(folder / "a.bin", bytes);
  RecordingHost host;
  std::optional<DWORD> writerError;
  bool readerOpened = false;
  host.onTurn = [&](RecordingHost& h) {
    if (h.turns != 2) {
      return;
    }
    const OtherHandle writer(folder / "a.bin", GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    writerError = writer.IsOpen() ? 0 : writer.Error();
    readerOpened = OtherHandle(folder / "a.bin", GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
                       .IsOpen();
    EXPECT_TRUE(::MoveFileW((folder / "a.bin").c_str(), (folder / "moved.bin").c_str()));
  };
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(writerError, DWORD{ERROR_SHARING_VIOLATION});
  EXPECT_TRUE(readerOpened);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone}));
  EXPECT_EQ(ReadFile(folder / "a.003"), bytes.substr(2 * kKB));
  EXPECT_EQ(ReadFile(folder / "moved.bin"), bytes);
}

}  // namespace
}  // namespace morcelo_test

// What only Windows has: drive roots and backslashes, wide-character names, the ANSI code page
// of the header, file attributes and sharing modes, and the final renames over existing files.
#include "windows_api.h"
// After windows.h, which it builds on.
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>

#include "code_page.h"
#include "file_identity_windows.h"
#include "file_io.h"
#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "system_path.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
constexpr std::uint64_t kKB = 1024;

const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};

Shown Unwritable(const std::string& name) {
  return {std::string(msg::kUnwritableTitle), msg::Unwritable(name)};
}

DWORD AttributesOf(const fs::path& path) {
  return ::GetFileAttributesW(path.c_str());
}

// Another program's handle on a file, with the sharing it grants to everyone else.
class OtherHandle {
 public:
  OtherHandle(const fs::path& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

std::string UniqueName(const std::string& stem) {
  std::random_device seed;
  return stem + std::to_string(seed()) + ".bin";
}

// --- Paths -----------------------------------------------------------------------------------

TEST(WindowsPaths, BackslashAndSlashSeparateByDefault) {
  EXPECT_EQ(Fonctions::kSeparator, '\\');
  EXPECT_EQ(Fonctions::SplitPath("C:\\data\\archive.zip", true), "archive.zip");
  EXPECT_EQ(Fonctions::SplitPath("C:\\archive.zip", false), "C:\\");
  EXPECT_EQ(Fonctions::OutputName("C:\\data\\archive.001", "zip"), "C:\\data\\archive_Copie.zip");
  EXPECT_EQ(Fonctions::SplitPath("Z:/data/archive.zip", true), "archive.zip");
  EXPECT_EQ(Fonctions::SplitPath("Z:/data/archive.zip", false), "Z:/data/");
}

// The process's current folder for the time of a test.
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& path) : saved_(fs::current_path()) {
    fs::current_path(path);
  }
  ~CurrentFolder() {
    std::error_code ignored;
    fs::current_path(saved_, ignored);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  fs::path saved_;
};

// Wine shows Linux's /proc as Z:\proc, a folder where no file can be created: a temporary meant
// for another folder that lands in the current one fails there instead of passing unseen.
const fs::path kNoFilesHere = L"Z:\\proc";

bool CanCreateFileIn(const fs::path& folder) {
  const fs::path probe = folder / L"morcelo-probe.tmp";
  const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  ::CloseHandle(file);
  return true;
}

// The engine given "Z:/data/b.bin" writes its temporaries in Z:/data/, not in the current
// folder, and names the file alone in its messages.
TEST(WindowsPaths, ForwardSlashesSeparate) {
  ScratchFolder folder;
  std::string slashed = EnginePath(folder.path());
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string bytes = PatternBytes(2 * kKB + 7, 20);
  WriteFile(folder / "b.bin", bytes);
  WriteFile(folder / "c.bin", bytes);
  fs::create_directory(folder / "c.002");
  RecordingHost host;
  {
    const CurrentFolder current(kNoFilesHere);
    ASSERT_FALSE(CanCreateFileIn(L"."));
    Fonctions::SplitFile(slashed + "/b.bin", 1, host);
    Fonctions::JoinPieces(slashed + "/b.001", host);
    Fonctions::SplitFile(slashed + "/absent.bin", 1, host);
    Fonctions::SplitFile(slashed + "/c.bin", 1, host);
  }
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{kSplitDone,
                                kJoinDone,
                                {std::string(msg::kUnreadableTitle), msg::Unreadable("absent.bin")},
                                Unwritable("c.002")}));
  EXPECT_TRUE(ReadFile(folder / "b.003") == bytes.substr(2 * kKB));
  EXPECT_TRUE(ReadFile(folder / "b_Copie.bin") == bytes);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// How the system spells a file: its full path with the long name of every part.
TEST(WindowsPaths, FullLongPathIsTheFilesOwnSpelling) {
  ScratchFolder folder;
  fs::create_directory(folder / "dossier aux noms longs");
  const fs::path file = folder / "dossier aux noms longs" / "photos de vacances.zip";
  WriteFile(file, "x");
  wchar_t shortForm[MAX_PATH];
  ASSERT_GT(::GetShortPathNameW(file.c_str(), shortForm, MAX_PATH), 0u);
  ASSERT_NE(fs::path(shortForm), file) << "this file system gives no short names";
  const fs::path shortFolder = fs::path(shortForm).parent_path();
  std::string slashed = EnginePath(folder.path());
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string wanted = EnginePath(file);
  const std::string wantedFolder = EnginePath(file.parent_path());
  const struct {
    std::string given;
    std::string full;
  } cases[] = {
      {EnginePath(shortForm), wanted},
      {slashed + "/dossier aux noms longs/photos de vacances.zip", wanted},
      {EnginePath(folder.path()) + "\\.\\dossier aux noms longs\\..\\dossier aux noms longs"
                                   "\\photos de vacances.zip",
       wanted},
      // A missing file keeps its name; its folder is still spelt long.
      {EnginePath(shortFolder / "ABSENT~1.ZIP"), wantedFolder + "\\ABSENT~1.ZIP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fonctions::io::FullLongPath(c.given), c.full) << c.given;
  }
  {
    const CurrentFolder current(folder / "dossier aux noms longs");
    EXPECT_EQ(Fonctions::io::FullLongPath("photos de vacances.zip"), wanted);
  }
}

// A short name written as the name of a new file would replace the file it stands for.
TEST(WindowsPaths, ShortNameOfAnotherFile) {
  ScratchFolder folder;
  const fs::path other = folder / "photos de vacances.001";
  WriteFile(other, "an unrelated file");
  wchar_t shortForm[MAX_PATH];
  ASSERT_GT(::GetShortPathNameW(other.c_str(), shortForm, MAX_PATH), 0u);
  ASSERT_NE(fs::path(shortForm), other) << "this file system gives no short names";
  EXPECT_TRUE(Fonctions::io::NamesAnotherFile(EnginePath(shortForm)));
  EXPECT_FALSE(Fonctions::io::NamesAnotherFile(EnginePath(other)));
  EXPECT_FALSE(Fonctions::io::NamesAnotherFile(EnginePath(folder / "PHOTOS DE VACANCES.001")));
  EXPECT_FALSE(Fonctions::io::NamesAnotherFile(EnginePath(folder / "absent.001")));
  EXPECT_FALSE(Fonctions::io::NamesAnotherFile(EnginePath(folder / "photos*.001")));
}

// The file name of a short name that the system gives the file, which must have one.
fs::path ShortNameOf(const fs::path& file) {
  wchar_t shortForm[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(file.c_str(), shortForm, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || fs::path(shortForm) == file) {
    throw std::runtime_error("this file system gives no short names");
  }
  return fs::path(shortForm).filename();
}

// A file whose own name looks like a short name: its pieces' names would be the short names of
// the pieces of another set, "PHOT~K4T.001" standing for "photos de vacances.001". The split is
// refused before it writes anything.
TEST(WindowsPaths, PieceNameThatIsTheShortNameOfAnotherFile) {
  ScratchFolder folder;
  WriteFile(folder / "photos de vacances.001", "zip  002 an unrelated set's piece 1");
  WriteFile(folder / "photos de vacances.002", "its piece 2");
  const fs::path shortFirst = ShortNameOf(folder / "photos de vacances.001");
  const fs::path lookAlike = fs::path(shortFirst).replace_extension(".zip");
  WriteFile(folder.path() / lookAlike, PatternBytes(2 * kKB, 23));
  const Contents before = ContentsOf(folder.path());
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder.path() / lookAlike), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable(EnginePath(shortFirst))}));
  EXPECT_TRUE(ContentsOf(folder.path()) == before);
}

// Environment entries such as "=C:", the current folder of drive C: while the process's current
// folder is on another drive, for the time of a test.
class EnvironmentEntry {
 public:
  EnvironmentEntry(const wchar_t* name, const std::wstring& value) : name_(name) {
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed > 0) {
      saved_.emplace(needed, L'\0');
      saved_->resize(::GetEnvironmentVariableW(name, saved_->data(), needed));
    }
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  ~EnvironmentEntry() { ::SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  EnvironmentEntry(const EnvironmentEntry&) = delete;
  EnvironmentEntry& operator=(const EnvironmentEntry&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

// The engine itself, whatever its caller, reads a drive-relative path in its drive's current
// folder and a short name as the file's own name: the pieces and the copy go beside the source,
// are named after its long name, and the header holds its own extension.
TEST(WindowsPaths, DriveRelativePathsAndShortNamesNameTheFileItself) {
  ScratchFolder folder;
  ASSERT_EQ(folder.path().wstring().substr(0, 3), L"C:\\") << "the scratch folder is not on C:";
  const std::string bytes = PatternBytes(2 * kKB + 9, 24);
  WriteFile(folder / "b.bin", bytes);
  WriteFile(folder / "photos de vacances.zip", bytes);
  const std::string shortZip = EnginePath(ShortNameOf(folder / "photos de vacances.zip"));
  RecordingHost host;
  {
    const CurrentFolder current(kNoFilesHere);
    const EnvironmentEntry driveC(L"=C:", folder.path().wstring());
    Fonctions::SplitFile("C:b.bin", 1, host);
    Fonctions::JoinPieces("C:b.001", host);
    Fonctions::SplitFile("C:" + shortZip, 1, host);
    const std::string shortFirst = EnginePath(ShortNameOf(folder / "photos de vacances.001"));
    Fonctions::JoinPieces("C:" + shortFirst, host);
  }
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone, kSplitDone, kJoinDone}));
  EXPECT_TRUE(ReadFile(folder / "b.003") == bytes.substr(2 * kKB));
  EXPECT_TRUE(ReadFile(folder / "b_Copie.bin") == bytes);
  EXPECT_EQ(ReadFile(folder / "photos de vacances.001").substr(0, 8), "zip  003");
  EXPECT_TRUE(ReadFile(folder / "photos de vacances_Copie.zip") == bytes);
  EXPECT_TRUE(folder.Leftovers().empty());
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"b.001", "b.002", "b.003", "b.bin", "b_Copie.bin",
                                      "photos de vacances.001", "photos de vacances.002",
                                      "photos de vacances.003", "photos de vacances.zip",
                                      "photos de vacances_Copie.zip"}));
}

// The window joins "folder, separator, name", so at a drive root the separator is doubled.
TEST(WindowsPaths, SplitAndJoinAtADriveRoot) {
  for (const std::string root : {"C:\\", "C:\\\\"}) {
    const std::string name = UniqueName("morcelo-root-");
    const std::string stem = name.substr(0, name.size() - 4);
    const fs::path source = fs::path("C:\\") / name;
    const std::string bytes = PatternBytes(3 * kKB + 5, 11);
    WriteFile(source, bytes);
    RecordingHost host;
    Fonctions::SplitFile(root + name, 1, host);
    Fonctions::JoinPieces(root + stem + ".001", host);
    EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone})) << root;
    EXPECT_EQ(ReadFile(fs::path("C:\\") / (stem + ".004")), bytes.substr(3 * kKB)) << root;
    EXPECT_EQ(ReadFile(fs::path("C:\\") / (stem + "_Copie.bin")), bytes) << root;
    for (const std::string suffix : {".bin", ".001", ".002", ".003", ".004", "_Copie.bin"}) {
      std::error_code ignored;
      fs::remove(fs::path("C:\\") / (stem + suffix), ignored);
    }
  }
}

TEST(WindowsPaths, NonAsciiNamesBeyondTheCodePage) {
  ScratchFolder folder;
  const std::string name = "Été données 日本 ÿ.bin";
  const std::string bytes = PatternBytes(2 * kKB + 1, 12);
  WriteFile(folder / name, bytes);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / name), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "Été données 日本 ÿ.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "Été données 日本 ÿ.003"), bytes.substr(2 * kKB));
  EXPECT_EQ(ReadFile(folder / "Été données 日本 ÿ_Copie.bin"), bytes);
}

// Beyond MAX_PATH characters the calls need the "\\?\" form, which the system takes literally:
// the doubled separator and the ".." must be tidied away first. (Wine opens long paths in any
// form, so there this shows the tidying.)
TEST(WindowsPaths, FolderDeeperThanMaxPath) {
  ScratchFolder scratch;
  fs::path deep = scratch.path();
  for (const char letter : {'a', 'b', 'c'}) {
    deep /= std::string(90, letter);
  }
  const std::string folder = "\\\\?\\" + EnginePath(deep);
  ASSERT_TRUE(fs::create_directories(fs::path(folder)));
  const std::string bytes = PatternBytes(2 * kKB, 13);
  WriteFile(fs::path(folder + "\\a.bin"), bytes);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(deep) + "\\\\a.bin", 1, host);
  Fonctions::JoinPieces(EnginePath(deep / ".." / std::string(90, 'c') / "a.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(fs::path(folder + "\\a.002")), bytes.substr(kKB));
  EXPECT_EQ(ReadFile(fs::path(folder + "\\a_Copie.bin")), bytes);
  // The room there is known as anywhere on that volume, not skipped.
  const std::optional<Fonctions::io::Room> shallow =
      Fonctions::io::RoomIn(EnginePath(scratch.path()));
  const std::optional<Fonctions::io::Room> room = Fonctions::io::RoomIn(EnginePath(deep) + "\\");
  ASSERT_EQ(room.has_value(), shallow.has_value());
  if (room) {
    EXPECT_EQ(room->unit, shallow->unit);
    EXPECT_GT(room->free, 0u);
  }
}

// Names that Win32 reads as something else (a device, a name cut short, a stream) are refused
// before anything is written, whether the system's reading of the path would change them or the
// path is literal ("\\?\"), where the name would be created as it stands: a "con.001" that
// Explorer and cmd can neither open nor remove.
TEST(WindowsPaths, NamesWin32CannotHandleAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* file;  // made through a literal path
    bool literal;      // given to the command through a literal path
    const char* header;
    const char* refused;
  } cases[] = {
      {"CONTRAT", false, nullptr, "CON.001"},
      {"CONTRAT", true, nullptr, "CON.001"},
      {"con.zip", false, nullptr, "con.zip"},
      {"con.zip", true, nullptr, "con.zip"},
      {"COM1.iso", false, nullptr, "COM1.iso"},
      {"NUL.txt", true, nullptr, "NUL.txt"},
      {"CON .zip", true, nullptr, "CON .zip"},
      {"lpt\xC2\xB2.bin", true, nullptr, "lpt\xC2\xB2.bin"},
      {"x.zip.", false, nullptr, "x.zip."},
      {"x.zip ", true, nullptr, "x.zip "},
      {"x.001", true, "zi.  001", "x_Copie.zi."},
      {"x.001", false, "zi.  001", "x_Copie.zi."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.literal ? " (literal path)" : ""));
    ScratchFolder folder;
    const std::string literalFolder = "\\\\?\\" + EnginePath(folder.path()) + "\\";
    const std::string bytes =
        c.header ? std::string(c.header) + PatternBytes(50) : PatternBytes(100 * kKB);
    WriteFile(FromUtf8(literalFolder + c.file), bytes);
    const Contents before = ContentsOf(folder.path());
    const std::string given =
        (c.literal ? literalFolder : EnginePath(folder.path()) + "\\") + c.file;
    RecordingHost host;
    if (c.header) {
      Fonctions::JoinPieces(given, host);
    } else {
      Fonctions::SplitFile(given, 40, host);
    }
    EXPECT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kBadNameTitle), msg::BadName(c.refused)}}));
    EXPECT_EQ(ContentsOf(folder.path()), before);
    fs::remove(FromUtf8(literalFolder + c.file));
  }
  // A stream of a file is no file of its own.
  ScratchFolder folder;
  WriteFile(folder / "x.zip", PatternBytes(100));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "x.zip") + ":flux", 1, host);
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kBadNameTitle), msg::BadName("x.zip:flux")}}));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"x.zip"});
}

// A literal path is taken as it stands: the system's reading of a path (tidying "." and "..",
// cutting trailing dots) is not applied to it, and only short names become long.
TEST(WindowsPaths, LiteralPathsAreNotMadeFull) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "x");
  const std::string literal = "\\\\?\\" + EnginePath(folder.path());
  for (const std::string& given :
       {literal + "\\a.bin", literal + "\\absent.zip.", literal + "\\a.bin."}) {
    EXPECT_EQ(Fonctions::io::FullLongPath(given), given);
  }
  const std::string plain = EnginePath(folder.path());
  EXPECT_EQ(Fonctions::io::FullLongPath(plain + "\\.\\a.bin."), plain + "\\a.bin.");
  EXPECT_EQ(Fonctions::io::FullLongPath(plain + "/con.zip"), plain + "\\con.zip");
}

// An output file goes with the last handle on it until it is kept: the writer's handle may be
// closed first, as the commands close a finished file before putting it in place; its name is
// given out only once it stays.
TEST(WindowsFiles, AnOutputFileGoesWithItsLastHandleUntilItIsKept) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "let go");
    ScratchFolder folder;
    const std::string where = EnginePath(folder.path()) + "\\";
    std::string path = "unchanged";
    std::error_code ec;
    Fonctions::io::File file = Fonctions::io::File::CreateTransient(where, path, ec);
    ASSERT_TRUE(file.IsOpen()) << ec.message();
    EXPECT_EQ(path, "");
    Fonctions::io::File keeper = file.Duplicate(ec);
    ASSERT_TRUE(keeper.IsOpen()) << ec.message();
    ASSERT_TRUE(file.WriteAll("data", 4, ec));
    ASSERT_TRUE(file.Flush(ec) && file.Close(ec));
    ASSERT_EQ(folder.Leftovers().size(), 1u) << "gone while a handle holds it";
    if (keep) {
      ASSERT_TRUE(keeper.Keep(where, path, ec)) << ec.message();
      EXPECT_EQ(path, where + folder.Leftovers().front());
      EXPECT_TRUE(keeper.Close(ec));
      EXPECT_EQ(ReadFile(FromUtf8(path)), "data");
    } else {
      EXPECT_TRUE(keeper.Close(ec));
      EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
    }
  }
}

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

// --- The header's code page ------------------------------------------------------------------

// CTest runs this suite under several locales; Wine takes its ANSI code page from the locale.
UINT ExpectedCodePage() {
  const char* text = std::getenv("MORCELO_EXPECTED_ACP");
  return text ? static_cast<UINT>(std::strtoul(text, nullptr, 10)) : 1252;
}

struct Encoding {
  UINT codePage;
  const char* field;  // UTF-8
  const char* bytes;  // as the header stores it
};

// A character the code page lacks becomes '_', also where Windows would best-fit it to a
// look-alike (Ł as L, é as e in 1251, ω as w); a two-byte character of 932 becomes '_' too.
const Encoding kEncodings[] = {
    {1252, "été", "\xE9t\xE9"},
    {1252, "x€y", "x\x80y"},
    {1252, "ŁωĀ", "___"},
    {1252,
     "a\xFF"
     "b",
     "a_b"},
    {1252, "日本a", "__a"},
    {1251, "жёЯ", "\xE6\xB8\xDF"},
    {1251, "été", "_t_"},
    {1251, "x€y", "x\x88y"},
    {932, "ｱｲｳ", "\xB1\xB2\xB3"},
    {932, "日本a", "__a"},
    {932, "éÿ1", "__1"},
    // A UTF-8 system stores no character above ASCII in one byte: it uses Windows-1252.
    {65001, "été", "\xE9t\xE9"},
    {65001, "x€y", "x\x80y"},
    {65001, "ŁωĀ", "___"},
    {65001, "日本a", "__a"},
};

struct Decoding {
  UINT codePage;
  const char* bytes;
  std::optional<std::string> field;  // nothing: the header is refused
};

const Decoding kDecodings[] = {
    {1252, "\xE9t\xE9", "été"},
    {1252, "\x80", "€"},
    {1252, "\x81", std::nullopt},
    {1252, "a\x9D", std::nullopt},
    {1251, "\xE6\xB8", "жё"},
    {1251, "\x98", std::nullopt},
    {932, "\xB1", "ｱ"},
    {932, "\x81", std::nullopt},
    {65001, "\xE9t\xE9", "été"},
    {65001, "\x80\xFF", "€ÿ"},
    {65001, "\x81", std::nullopt},
};

TEST(HeaderCodePage, StoresEachCharacterInOneByteOfTheAnsiCodePage) {
  ASSERT_EQ(::GetACP(), ExpectedCodePage());
  int rows = 0;
  for (const Encoding& row : kEncodings) {
    if (row.codePage == ::GetACP()) {
      ++rows;
      EXPECT_EQ(Fonctions::EncodeForHeader(row.field), row.bytes) << row.field;
    }
  }
  EXPECT_GT(rows, 0) << "no case for code page " << ::GetACP();
}

TEST(HeaderCodePage, ReadsBackOnlyWhatTheCodePageDefines) {
  ASSERT_EQ(::GetACP(), ExpectedCodePage());
  int rows = 0;
  for (const Decoding& row : kDecodings) {
    if (row.codePage == ::GetACP()) {
      ++rows;
      EXPECT_EQ(Fonctions::DecodeFromHeader(row.bytes), row.field) << row.bytes;
    }
  }
  EXPECT_GT(rows, 0) << "no case for code page " << ::GetACP();
}

// Under 1252 and under UTF-8 alike the field is stored in Windows-1252, so that such sets join
// under their names on either.
TEST(HeaderCodePage, Windows1252FieldNamesTheCopy) {
  if (::GetACP() != 1252 && ::GetACP() != CP_UTF8) {
    GTEST_SKIP() << "code page " << ::GetACP() << " stores other bytes";
  }
  ScratchFolder folder;
  const std::string bytes = PatternBytes(kKB + 3, 14);
  WriteFile(folder / "relevé.été", bytes);
  WriteFile(folder / "liste.ŁÿŁ", bytes);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "relevé.été"), 1, host);
  Fonctions::SplitFile(EnginePath(folder / "liste.ŁÿŁ"), 1, host);
  EXPECT_EQ(ReadFile(folder / "relevé.001").substr(0, 8), "\xE9t\xE9  002");
  EXPECT_EQ(ReadFile(folder / "liste.001").substr(0, 8), "_\xFF_  002");
  Fonctions::JoinPieces(EnginePath(folder / "relevé.001"), host);
  Fonctions::JoinPieces(EnginePath(folder / "liste.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kSplitDone, kJoinDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "relevé_Copie.été"), bytes);
  EXPECT_EQ(ReadFile(folder / "liste_Copie._ÿ_"), bytes);
}

// Offsets and lengths beyond 4 GiB, on a sparse file so that the test writes only a few bytes.
TEST(WindowsFiles, ReadsBeyondFourGibibytes) {
  ScratchFolder folder;
  const fs::path path = folder / "large.bin";
  constexpr std::uint64_t kAt = (std::uint64_t{1} << 32) + 5;
  {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(kAt);
    DWORD written = 0;
    const bool placed = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                        ::WriteFile(file, "xyz", 3, &written, nullptr) && written == 3;
    ::CloseHandle(file);
    ASSERT_TRUE(placed);
  }
  std::error_code ec;
  Fonctions::io::File file = Fonctions::io::File::OpenForReading(EnginePath(path), ec);
  ASSERT_TRUE(file.IsOpen()) << ec.message();
  EXPECT_EQ(file.Length(ec), kAt + 3);
  EXPECT_EQ(Fonctions::io::LengthOf(EnginePath(path)), kAt + 3);
  char bytes[8] = {};
  EXPECT_EQ(file.ReadAt(bytes, sizeof bytes, kAt - 2, ec), 5u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(std::string(bytes, 5), std::string("\0\0xyz", 5));
}

// --- Final renames, attributes and sharing ---------------------------------------------------

TEST(WindowsFiles, FinalNamesReplaceExistingFilesAndAreNotHidden) {
  ScratchFolder folder;
  const std::string bytes = PatternBytes(2 * kKB, 15);
  WriteFile(folder / "a.bin", bytes);
  WriteFile(folder / "a.001", std::string(5 * kKB, 'x'));
  WriteFile(folder / "a.002", std::string(5 * kKB, 'y'));
  WriteFile(folder / "a.003", "old third piece");
  WriteFile(folder / "a_Copie.bin", std::string(9 * kKB, 'z'));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  const Shown staleNote{"Message ...",
                        " le fichier a.003 d'un découpage plus ancien est resté dans ce dossier"};
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, staleNote, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a.001"), "bin  002" + bytes.substr(0, kKB));
  EXPECT_EQ(ReadFile(folder / "a.002"), bytes.substr(kKB));
  EXPECT_EQ(ReadFile(folder / "a.003"), "old third piece");
  EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), bytes);
  for (const char* name : {"a.001", "a.002", "a_Copie.bin"}) {
    EXPECT_EQ(AttributesOf(folder / name) & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
  }
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A copy that another program holds open with delete sharing (as a sync client holds a large
// file for seconds) is replaced at once, without the retries that wait for it, where the system
// renames with POSIX semantics (Windows 10 1709 and later, NTFS).
TEST(WindowsFiles, AFileHeldWithDeleteSharingIsReplacedAtOnce) {
  ScratchFolder folder;
  {
    WriteFile(folder / "probe", "");
    const HANDLE probe = ::CreateFileW((folder / "probe").c_str(), DELETE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    const std::wstring name = L"probe2";
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    const bool posix = ::SetFileInformationByHandle(probe, Fonctions::windows::kFileRenameInfoEx,
                                                    rename, static_cast<DWORD>(buffer.size()));
    const DWORD error = ::GetLastError();
    ::CloseHandle(probe);
    fs::remove(folder / "probe");
    fs::remove(folder / "probe2");
    if (!posix) {
      GTEST_SKIP()
          << "no POSIX renames here (FileRenameInfoEx refused, error " << error
          << "): the plain rename waits for the holder, ARenameWaitsForAFileHeldForAMoment";
    }
  }
  const std::string bytes = PatternBytes(2 * kKB, 16);
  WriteFile(folder / "a.bin", bytes);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  WriteFile(folder / "a_Copie.bin", "earlier copy");
  const OtherHandle holder(folder / "a_Copie.bin", GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(holder.IsOpen()) << holder.Error();
  const auto start = std::chrono::steady_clock::now();
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), bytes);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A rename over a file that another program holds open without delete sharing fails: the
// replacement stops there, every earlier file is given back, new names are taken away again
// and no temporary is left. The one thing that cannot go at once is the second link kept as the
// held file's backup (deleting any name of a held file is refused too): it is the same file, no
// byte more on the disk, and the next command removes it. (Windows also refuses to rename over
// a read-only file, but Wine does not: see ReadOnlyAndHiddenEarlierFiles.)
TEST(WindowsFiles, FinalRenameRefusedLeavesEverythingAsItWas) {
  struct Case {
    const char* held;
    bool join;
  };
  const Case cases[] = {
      {"a_Copie.bin", true}, {"a.001", false}, {"a.002", false}, {"a.003", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    ScratchFolder folder;
    const std::string earlier = PatternBytes(3 * kKB, 16);
    WriteFile(folder / "a.bin", earlier);
    RecordingHost host;
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
    WriteFile(folder / "a_Copie.bin", "old copy");
    WriteFile(folder / "a.bin", PatternBytes(5 * kKB, 17));  // five pieces instead of three
    const Contents before = ContentsOf(folder.path());
    host.shown.clear();
    {
      const OtherHandle holder(folder / c.held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
      ASSERT_TRUE(holder.IsOpen());
      if (c.join) {
        Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
      } else {
        Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
      }
    }
    EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable(c.held)}));
    Contents after = ContentsOf(folder.path());
    for (const std::string& name : folder.Leftovers()) {
      EXPECT_TRUE(name.ends_with(".bak")) << name;
      EXPECT_EQ(Fonctions::io::IdentityOf(EnginePath(folder / name)),
                Fonctions::io::IdentityOf(EnginePath(folder / c.held)))
          << name;
      after.erase(name);
    }
    EXPECT_TRUE(after == before);

    RecordingHost next;
    Fonctions::JoinPieces(EnginePath(folder / "a.001"), next);
    EXPECT_EQ(next.shown, (std::vector<Shown>{kJoinDone}));
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == earlier);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// Attributes belong to a file, not to its names. A read-only earlier piece is kept aside by a
// rename and removed once the new pieces are in place (Windows refuses to replace or remove a
// read-only file; Wine refuses only the removal); hidden and read-only earlier pieces keep their
// attributes when a failed command gives them back; the new pieces and the copy have the
// attributes any new file gets.
TEST(WindowsFiles, ReadOnlyAndHiddenEarlierFiles) {
  ScratchFolder folder;
  const std::string earlier = PatternBytes(3 * kKB, 25);
  WriteFile(folder / "a.bin", earlier);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  WriteFile(folder / "a_Copie.bin", "an earlier copy");
  WriteFile(folder / "fresh.bin", "");
  const DWORD fresh = AttributesOf(folder / "fresh.bin");
  const std::pair<const char*, DWORD> given[] = {
      {"a.001", FILE_ATTRIBUTE_READONLY},
      {"a.002", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
      {"a.003", FILE_ATTRIBUTE_HIDDEN},
      {"a_Copie.bin", FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& [name, attributes] : given) {
    ASSERT_TRUE(::SetFileAttributesW((folder / name).c_str(), attributes)) << name;
  }
  const std::string source = PatternBytes(4 * kKB, 26);
  WriteFile(folder / "a.bin", source);
  auto attributesNow = [&] {
    std::vector<DWORD> now;
    for (const auto& [name, attributes] : given) {
      now.push_back(AttributesOf(folder / name));
    }
    return now;
  };

  // Refused for real at the last piece, which another program holds.
  const Contents before = ContentsOf(folder.path());
  const std::vector<DWORD> attributesBefore = attributesNow();
  host.shown.clear();
  {
    const OtherHandle holder(folder / "a.003", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.IsOpen());
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  }
  EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable("a.003")}));
  EXPECT_EQ(attributesNow(), attributesBefore);
  Contents after = ContentsOf(folder.path());
  for (const std::string& name : folder.Leftovers()) {
    EXPECT_EQ(Fonctions::io::IdentityOf(EnginePath(folder / name)),
              Fonctions::io::IdentityOf(EnginePath(folder / "a.003")))
        << name;
    after.erase(name);
  }
  EXPECT_TRUE(after == before);

  host.shown.clear();
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a.002"), source.substr(kKB, kKB));
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  for (const char* name : {"a.001", "a.002", "a.003", "a.004", "a_Copie.bin"}) {
    EXPECT_EQ(AttributesOf(folder / name), fresh) << name;
  }
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A file that can take no more names (ext4 allows 65000, NTFS 1024) gets no second link as its
// backup: the system refuses it, and the file is moved aside instead. scripts/test-windows.sh
// makes such a file one name short of the limit; the test gives it that last name, as a piece.
TEST(WindowsFiles, AnEarlierPieceThatCanTakeNoMoreNamesIsMovedAside) {
  const char* limited = std::getenv("MORCELO_LINK_LIMIT_FILE");
  if (!limited) {
    GTEST_SKIP() << "MORCELO_LINK_LIMIT_FILE names no file one name short of its link limit";
  }
  const fs::path file = FromUtf8(limited);
  ScratchFolder folder(file.parent_path() / UniqueName("set-"));
  fs::create_directory(folder.path());
  ASSERT_TRUE(::CreateHardLinkW((folder / "a.002").c_str(), file.c_str(), nullptr))
      << ::GetLastError();
  EXPECT_FALSE(::CreateHardLinkW((folder / "probe").c_str(), file.c_str(), nullptr))
      << "the file takes one more name";
  const std::string bytes = PatternBytes(3 * kKB, 28);
  WriteFile(folder / "a.bin", bytes);
  WriteFile(folder / "a.001", "bin  003 earlier piece 1");
  WriteFile(folder / "a.003", "earlier piece 3");
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone}));
  EXPECT_EQ(ReadFile(folder / "a.002"), bytes.substr(kKB, kKB));
  EXPECT_EQ(ReadFile(folder / "a.003"), bytes.substr(2 * kKB));
  EXPECT_TRUE(folder.Leftovers().empty());
  fs::remove_all(folder.path());
}

// --- One command per folder: the lock file -----------------------------------------------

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

TEST(WindowsFiles, PieceNameThatIsAHardLinkToTheSource) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB, 18));
  fs::create_hard_link(folder / "a.bin", folder / "a.003");
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kPieceIsSourceTitle),
                                             std::string(msg::kPieceIsSource)}}));
  EXPECT_FALSE(fs::exists(folder / "a.001"));
}

// --- File identity -----------------------------------------------------------------------------

// What GetFileInformationByHandleEx(FileIdInfo) reports: the volume, and the id's 16 bytes
// (index 0 first) of which only those given are not 0.
FILE_ID_INFO IdInfo(ULONGLONG volume, std::initializer_list<std::pair<int, BYTE>> bytes) {
  FILE_ID_INFO info{};
  info.VolumeSerialNumber = volume;
  for (const auto& [at, value] : bytes) {
    info.FileId.Identifier[at] = value;
  }
  return info;
}

// What GetFileInformationByHandle reports.
BY_HANDLE_FILE_INFORMATION HandleInfo(DWORD volume, DWORD indexHigh, DWORD indexLow) {
  BY_HANDLE_FILE_INFORMATION info{};
  info.dwVolumeSerialNumber = volume;
  info.nFileIndexHigh = indexHigh;
  info.nFileIndexLow = indexLow;
  return info;
}

struct Reports {
  std::optional<FILE_ID_INFO> idInfo;
  std::optional<BY_HANDLE_FILE_INFORMATION> handleInfo;
};

std::optional<Fonctions::io::FileIdentity> IdentityOf(const Reports& reports) {
  return Fonctions::windows::IdentityFromReports(reports.idInfo, reports.handleInfo);
}

struct SameFileCase {
  const char* name;
  Reports a;
  Reports b;
  bool same;
};

// Network shares and ReFS cannot be had under Wine: their reports are given here.
const SameFileCase kSameFileCases[] = {
    {"ntfs_same_id",
     {IdInfo(7, {{0, 0x34}, {1, 0x12}}), HandleInfo(7, 0, 0x1234)},
     {IdInfo(7, {{0, 0x34}, {1, 0x12}}), HandleInfo(7, 0, 0x1234)},
     true},
    {"ntfs_other_id",
     {IdInfo(7, {{0, 0x34}}), HandleInfo(7, 0, 0x34)},
     {IdInfo(7, {{0, 0x35}}), HandleInfo(7, 0, 0x35)},
     false},
    {"other_volume",
     {IdInfo(7, {{0, 0x34}}), std::nullopt},
     {IdInfo(8, {{0, 0x34}}), std::nullopt},
     false},
    // ReFS: ids that differ only in their upper 64 bits, which the 64-bit index folds together.
    {"refs_upper_half",
     {IdInfo(7, {{15, 1}}), HandleInfo(7, 0, 0x99)},
     {IdInfo(7, {{15, 2}}), HandleInfo(7, 0, 0x99)},
     false},
    // No 128-bit id (a system before Windows 8, or a file system without them): the index.
    {"index_only_same",
     {std::nullopt, HandleInfo(7, 1, 2)},
     {IdInfo(7, {}), HandleInfo(7, 1, 2)},
     true},
    {"index_only_other",
     {std::nullopt, HandleInfo(7, 1, 2)},
     {IdInfo(7, {}), HandleInfo(7, 1, 3)},
     false},
};

TEST(WindowsFileIdentity, TellsFilesApartByTheirIdOnTheirVolume) {
  for (const SameFileCase& c : kSameFileCases) {
    const std::optional<Fonctions::io::FileIdentity> a = IdentityOf(c.a);
    const std::optional<Fonctions::io::FileIdentity> b = IdentityOf(c.b);
    ASSERT_TRUE(a && b) << c.name;
    EXPECT_EQ(*a == *b, c.same) << c.name;
  }
}

// Some SMB servers and NAS report index 0 for every file: taken as an identity, every existing
// piece would be "the source". Such a file has no identity, and the split compares paths.
TEST(WindowsFileIdentity, AnIdOfZerosIsNoIdentity) {
  const std::pair<const char*, Reports> kUnknown[] = {
      {"share_with_zero_ids", {IdInfo(7, {}), HandleInfo(7, 0, 0)}},
      {"share_without_128_bit_ids", {std::nullopt, HandleInfo(7, 0, 0)}},
      {"no_report", {std::nullopt, std::nullopt}},
  };
  for (const auto& [name, reports] : kUnknown) {
    EXPECT_EQ(IdentityOf(reports), std::nullopt) << name;
  }
}

// On the files Wine has: a hard link is the same file, a copy another one.
TEST(WindowsFileIdentity, HardLinksShareTheirIdentity) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "a");
  WriteFile(folder / "b.bin", "a");
  fs::create_hard_link(folder / "a.bin", folder / "link.bin");
  const auto a = Fonctions::io::IdentityOf(EnginePath(folder / "a.bin"));
  ASSERT_TRUE(a);
  EXPECT_EQ(Fonctions::io::IdentityOf(EnginePath(folder / "link.bin")), a);
  EXPECT_NE(Fonctions::io::IdentityOf(EnginePath(folder / "b.bin")), a);
  std::error_code ec;
  EXPECT_EQ(Fonctions::io::File::OpenForReading(EnginePath(folder / "link.bin"), ec).Identity(), a);
}

// File systems by the names GetVolumeInformationW gives: FAT's and exFAT's ids are the places of
// folder entries, which a rename moves.
TEST(WindowsFileIdentity, FatAndExFatKeepNoIdsAcrossRenames) {
  const std::pair<const wchar_t*, bool> kFileSystems[] = {
      {L"NTFS", true}, {L"ReFS", true},   {L"CDFS", true},   {L"UDF", true},
      {L"FAT", false}, {L"FAT32", false}, {L"exFAT", false},
  };
  for (const auto& [name, keeps] : kFileSystems) {
    EXPECT_EQ(Fonctions::windows::KeepsFileNumbers(name), keeps)
        << Fonctions::windows::Utf8FromUtf16(name);
  }
}

// A disk that fills up: scripts/test-windows.sh mounts a small one and names it here.
TEST(WindowsFiles, FullDiskStopsTheWriteAndLeavesNoTemporary) {
  const char* disk = std::getenv("MORCELO_SMALL_DISK");
  if (!disk) {
    GTEST_SKIP() << "MORCELO_SMALL_DISK names no small disk";
  }
  for (const bool join : {false, true}) {
    ScratchFolder folder(fs::path(disk) / (join ? "join" : "split"));
    fs::create_directory(folder.path());
    const std::string source = PatternBytes(36 * kKB, 19);
    RecordingHost host;
    if (join) {
      WriteFile(folder / "a.001", "bin  002" + source.substr(0, 18 * kKB));
      WriteFile(folder / "a.002", source.substr(18 * kKB));
      Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
      EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable("a_Copie.bin")}));
      EXPECT_FALSE(fs::exists(folder / "a_Copie.bin"));
    } else {
      WriteFile(folder / "a.bin", source);
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), 12, host);
      ASSERT_EQ(host.shown.size(), 1u);
      EXPECT_EQ(host.shown[0].title, msg::kUnwritableTitle);
      EXPECT_TRUE(host.shown[0].text.starts_with(msg::Unwritable("a.00"))) << host.shown[0].text;
      EXPECT_FALSE(fs::exists(folder / "a.001"));
      EXPECT_EQ(ReadFile(folder / "a.bin"), source);
    }
    EXPECT_TRUE(folder.Leftovers().empty()) << (join ? "join" : "split");
    fs::remove_all(folder.path());
  }
}

}  // namespace
}  // namespace morcelo_test

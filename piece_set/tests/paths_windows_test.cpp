// Paths as Windows spells them: drive roots, backslashes and slashes, drive-relative paths, short
// names, names beyond the ANSI code page and beyond MAX_PATH, and the names Win32 cannot handle.
#include "windows_test_support.h"

#include <cstdlib>
#include <optional>

#include "file_io.h"
#include "system_path.h"

namespace morcelo_test {
namespace {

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

}  // namespace
}  // namespace morcelo_test

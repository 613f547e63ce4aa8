// The real morcelo-cli.exe started as Windows starts it: a wide command line that the program
// splits itself, its output streams redirected to files, and its exit status.
#include "windows_api.h"
// After windows.h, which it builds on.
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

#include "console_code_page_windows.h"
#include "console_host.h"
#include "file_io.h"
#include "messages.h"
#include "replacement_journal.h"
#include "sha256.h"
#include "stop_events_windows.h"
#include "test_support.h"

#ifndef MORCELO_CLI_PATH
#error "MORCELO_CLI_PATH names the executable under test"
#endif

namespace {

namespace fs = std::filesystem;
namespace msg = Fonctions::messages;
// The system's reason the command line adds for a file that is not there.
constexpr std::string_view kNotFound = " : fichier ou dossier introuvable";

using morcelo_test::FlipBit;
using morcelo_test::FromUtf8;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

// One word of a command line as the C runtime splits it for wmain: in quotes, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& word) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

struct Ended {
  DWORD exitStatus = 0;
  std::string out;
  std::string err;
};

HANDLE Inheritable(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Where the program starts: its current folder (the scratch folder when empty), and entries
// added to its environment ("NAME=value").
struct Start {
  fs::path currentFolder;
  std::vector<std::wstring> environment;
  // With a console of its own, without a window (its output still redirected), rather than with
  // none at all.
  bool withConsole = false;
};

// This process's environment block with the given entries added before it.
std::wstring EnvironmentWith(const std::vector<std::wstring>& entries) {
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  wchar_t* const inherited = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    block += entry;
    block += L'\0';
  }
  ::FreeEnvironmentStringsW(inherited);
  return block + L'\0';
}

// The program started with the given words (UTF-8), its output streams in files of folder.
class Started {
 public:
  Started(const ScratchFolder& folder, const std::vector<std::string>& words,
          const Start& start = {}) {
    std::wstring commandLine = Quoted(fs::path(MORCELO_CLI_PATH).wstring());
    for (const std::string& word : words) {
      commandLine += L" " + Quoted(FromUtf8(word).wstring());
    }
    // Under names of their own: the child's copies of the handles may outlive it for a moment.
    static int run = 0;
    ++run;
    outPath_ = folder.path() / (".out-" + std::to_string(run));
    errPath_ = folder.path() / (".err-" + std::to_string(run));
    const HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = Inheritable(outPath_, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(errPath_, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring environment = EnvironmentWith(start.environment);
    const fs::path current = start.currentFolder.empty() ? folder.path() : start.currentFolder;
    started_ = ::CreateProcessW(
        nullptr, commandLine.data(), nullptr, nullptr, TRUE,
        (start.withConsole ? CREATE_NO_WINDOW : DETACHED_PROCESS) | CREATE_UNICODE_ENVIRONMENT,
        environment.data(), current.c_str(), &startup, &process_);
    for (const HANDLE handle : {in, out, err}) {
      ::CloseHandle(handle);
    }
    EXPECT_TRUE(started_) << "CreateProcessW failed: " << ::GetLastError();
  }
  ~Started() {
    if (started_) {
      ::TerminateProcess(process_.hProcess, 1);
      Wait();
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Ends it at once, as the task manager or a logoff does.
  void Kill() {
    if (started_) {
      ::TerminateProcess(process_.hProcess, 1);
    }
  }

  // Waits for its end.
  Ended Wait() {
    Ended ended;
    if (started_) {
      EXPECT_EQ(::WaitForSingleObject(process_.hProcess, 60000), WAIT_OBJECT_0);
      ::GetExitCodeProcess(process_.hProcess, &ended.exitStatus);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
      started_ = FALSE;
    }
    ended.out = ReadFile(outPath_);
    ended.err = ReadFile(errPath_);
    return ended;
  }

 private:
  BOOL started_ = FALSE;
  PROCESS_INFORMATION process_{};
  fs::path outPath_;
  fs::path errPath_;
};

// Runs the program with the given words (UTF-8), its output streams in files of folder, and
// waits for its end.
Ended RunCli(const ScratchFolder& folder, const std::vector<std::string>& words,
             const Start& start = {}) {
  return Started(folder, words, start).Wait();
}

// Redirected output is UTF-8 text with the system's line ends.
std::string Line(std::string_view title, std::string_view text) {
  return morcelo_cli::MessageLine(std::string(title), std::string(text)) + "\r\n";
}

// The help names the stops and statuses Windows gives: Ctrl-C and Ctrl-Break 130, the console
// closed or the system shut down 143; no signal of Linux's.
TEST(CliOnWindows, TheHelpGivesWindowsStatuses) {
  ScratchFolder folder;
  const Ended help = RunCli(folder, {"--help"});
  EXPECT_EQ(help.exitStatus, 0u);
  EXPECT_NE(help.out.find("  130  arrêté par Ctrl-C ou Ctrl-Pause"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  143  arrêté par la fermeture de la console ou l'arrêt du système"),
            std::string::npos)
      << help.out;
  for (const char* linux : {"SIGHUP", "SIGTERM", "129", "nohup"}) {
    EXPECT_EQ(help.out.find(linux), std::string::npos) << linux;
  }
}

TEST(CliOnWindows, NamesOutsideTheCodePageRoundTripThroughTheCommandLine) {
  ScratchFolder folder;
  const std::string name = "Relevé 日本 Ωmega.bin";
  const std::string source = morcelo_test::PatternBytes(5000, 3);
  WriteFile(folder / name, source);
  const Ended cut = RunCli(folder, {"decouper", "--taille", "2", name});
  EXPECT_EQ(cut.exitStatus, 0u);
  EXPECT_EQ(cut.out, Line(msg::kDoneTitle, msg::kSplitDone));
  EXPECT_EQ(cut.err, "");
  EXPECT_TRUE(fs::exists(folder / "Relevé 日本 Ωmega.003"));
  const Ended joined = RunCli(folder, {"joindre", "Relevé 日本 Ωmega.001"});
  EXPECT_EQ(joined.exitStatus, 0u);
  EXPECT_EQ(joined.out, Line(msg::kDoneTitle, msg::kJoinDone));
  EXPECT_TRUE(ReadFile(folder / "Relevé 日本 Ωmega_Copie.bin") == source);
}

TEST(CliOnWindows, FolderWithATrailingBackslashInAQuotedWord) {
  ScratchFolder folder;
  fs::create_directory(folder / "sous dossier");
  WriteFile(folder / "sous dossier" / "a.bin", std::string(1500, 'x'));
  const Ended cut = RunCli(folder, {"decouper", "-t", "1", "sous dossier\\a.bin"});
  EXPECT_EQ(cut.exitStatus, 0u) << cut.err;
  EXPECT_EQ(ReadFile(folder / "sous dossier" / "a.002"), std::string(476, 'x'));
}

// Wine shows Linux's /proc as Z:\proc, a folder where no file can be created: a temporary that
// lands in the current folder instead of beside the source fails there.
const fs::path kNoFilesHere = L"Z:\\proc";

std::string Slashed(const fs::path& path) {
  std::string text = morcelo_test::EnginePath(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// "Z:/data/b.bin" and the drive-relative "C:b.bin" (C:'s own current folder, kept in the
// environment as "=C:") name the file in its folder; the messages name the file alone.
TEST(CliOnWindows, SlashesAndDriveRelativePathsWriteBesideTheSource) {
  ScratchFolder folder;
  ASSERT_EQ(folder.path().wstring().substr(0, 3), L"C:\\") << "the scratch folder is not on C:";
  const std::string source = morcelo_test::PatternBytes(2500, 4);
  WriteFile(folder / "b.bin", source);
  WriteFile(folder / "c.bin", source);
  const Start elsewhere{kNoFilesHere, {L"=C:=" + folder.path().wstring()}};
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"decouper", "-t", "1", Slashed(folder.path()) + "/b.bin"}, ""},
      {{"joindre", Slashed(folder.path()) + "/b.001"}, ""},
      {{"decouper", "-t", "1", "C:c.bin"}, ""},
      {{"joindre", "C:c.001"}, ""},
      {{"decouper", Slashed(folder.path()) + "/absent.bin"},
       Line(msg::kUnreadableTitle, msg::Unreadable("absent.bin") + std::string(kNotFound))},
      {{"decouper", "C:absent.bin"},
       Line(msg::kUnreadableTitle, msg::Unreadable("absent.bin") + std::string(kNotFound))},
  };
  for (const auto& c : cases) {
    const Ended ended = RunCli(folder, c.words, elsewhere);
    EXPECT_EQ(ended.exitStatus, c.err.empty() ? 0u : 1u) << c.words.back();
    EXPECT_EQ(ended.err, c.err) << c.words.back();
  }
  EXPECT_TRUE(ReadFile(folder / "b_Copie.bin") == source);
  EXPECT_TRUE(ReadFile(folder / "c_Copie.bin") == source);
  EXPECT_TRUE(ReadFile(folder / "c.003") == source.substr(2048));
  EXPECT_TRUE(folder.Leftovers().empty());
}

// The 8.3 short name of a file, as a batch file's %~s1 hands it over; nothing when the file
// system gives none.
std::optional<std::string> ShortNameOf(const fs::path& path) {
  wchar_t shortForm[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(path.c_str(), shortForm, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || fs::path(shortForm) == path) {
    return std::nullopt;
  }
  return morcelo_test::EnginePath(fs::path(shortForm).filename());
}

// A short name stands for the file's own name: the pieces and the copy are named after it, and
// the header holds its extension, not the short name's upper-case one.
TEST(CliOnWindows, ShortNamesStandForTheLongNames) {
  ScratchFolder folder;
  const std::string source = morcelo_test::PatternBytes(2100, 5);
  WriteFile(folder / "photos de vacances.zip", source);
  WriteFile(folder / "notes.0011", "zip  001 not a first piece");
  const std::optional<std::string> zip = ShortNameOf(folder / "photos de vacances.zip");
  const std::optional<std::string> notes = ShortNameOf(folder / "notes.0011");
  ASSERT_TRUE(zip && notes) << "this file system gives no short names";
  ASSERT_TRUE(notes->ends_with("001")) << *notes;

  const Ended cut = RunCli(folder, {"decouper", "-t", "1", *zip});
  EXPECT_EQ(cut.exitStatus, 0u) << cut.err;
  EXPECT_EQ(ReadFile(folder / "photos de vacances.001").substr(0, 8), "zip  003");
  const std::optional<std::string> first = ShortNameOf(folder / "photos de vacances.001");
  ASSERT_TRUE(first);
  const Ended joined = RunCli(folder, {"joindre", *first});
  EXPECT_EQ(joined.exitStatus, 0u) << joined.err;
  EXPECT_TRUE(ReadFile(folder / "photos de vacances_Copie.zip") == source);

  // Its short name ends in 001, its name does not: it is no piece 1.
  const Ended refused = RunCli(folder, {"joindre", *notes});
  EXPECT_EQ(refused.exitStatus, 1u);
  EXPECT_EQ(refused.err, Line(msg::kWrongFileTitle, msg::kWrongFile));
  std::vector<std::string> names = folder.Names();
  std::erase_if(names, [](const std::string& name) {
    return name.starts_with(".out-") || name.starts_with(".err-");
  });
  EXPECT_EQ(names,
            (std::vector<std::string>{"notes.0011", "photos de vacances.001",
                                      "photos de vacances.002", "photos de vacances.003",
                                      "photos de vacances.zip", "photos de vacances_Copie.zip"}));
}

// A file whose own name looks like a short name ("PHOT~K4T.zip") would give pieces under the
// short names of another set's pieces: the split is refused and that set stays as it was.
TEST(CliOnWindows, PiecesUnderAnotherFilesShortNameAreRefused) {
  ScratchFolder folder;
  const std::string unrelated = "zip  002 piece 1 of the holiday photos";
  WriteFile(folder / "photos de vacances.001", unrelated);
  const std::optional<std::string> shortFirst = ShortNameOf(folder / "photos de vacances.001");
  ASSERT_TRUE(shortFirst) << "this file system gives no short names";
  const std::string lookAlike = shortFirst->substr(0, shortFirst->size() - 3) + "zip";
  WriteFile(folder / lookAlike, morcelo_test::PatternBytes(2100, 6));
  const Ended cut = RunCli(folder, {"decouper", "-t", "1", lookAlike});
  EXPECT_EQ(cut.exitStatus, 1u);
  EXPECT_EQ(cut.err, Line(msg::kUnwritableTitle, msg::Unwritable(*shortFirst)));
  EXPECT_EQ(ReadFile(folder / "photos de vacances.001"), unrelated);
  std::vector<std::string> names = folder.Names();
  std::erase_if(names, [](const std::string& name) {
    return name.starts_with(".out-") || name.starts_with(".err-");
  });
  EXPECT_EQ(names, (std::vector<std::string>{lookAlike, "photos de vacances.001"}));
}

struct StatusCase {
  const char* name;
  std::vector<std::string> words;
  DWORD status;
  std::string err;  // the whole error stream, or for a usage error what it begins with
};
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name;
}

class CliExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(CliExitStatus, TellsHowTheCommandEnded) {
  const StatusCase& c = GetParam();
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "some bytes");
  WriteFile(folder / "CONTRAT", std::string(100 * 1024, 'c'));
  WriteFile(folder / "x.001", "zip  0x3 data");
  fs::create_directory(folder / "dossier.bin");
  const Ended ended = RunCli(folder, c.words);
  EXPECT_EQ(ended.exitStatus, c.status);
  if (c.status == 2) {
    EXPECT_TRUE(ended.err.starts_with(c.err)) << ended.err;
  } else {
    EXPECT_EQ(ended.err, c.err);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliExitStatus,
    testing::Values(
        StatusCase{"done", {"decouper", "a.bin"}, 0, ""},
        StatusCase{"version", {"--version"}, 0, ""}, StatusCase{"nothing", {}, 2, "morcelo-cli : "},
        StatusCase{"unknown_command", {"couper", "a.bin"}, 2, "morcelo-cli : "},
        StatusCase{"bad_size",
                   {"decouper", "-t", "0", "a.bin"},
                   1,
                   Line(msg::kBadSizeTitle, msg::kBadSize)},
        StatusCase{
            "missing_source",
            {"decouper", "absent.bin"},
            1,
            Line(msg::kUnreadableTitle, msg::Unreadable("absent.bin") + std::string(kNotFound))},
        StatusCase{
            "missing_first_piece",
            {"joindre", "absent.001"},
            1,
            Line(msg::kUnreadableTitle, msg::Unreadable("absent.001") + std::string(kNotFound))},
        StatusCase{
            "folder_as_source",
            {"decouper", "dossier.bin"},
            1,
            Line(msg::kUnreadableTitle, msg::Unreadable("dossier.bin") + " : c'est un dossier")},
        StatusCase{
            "bad_header", {"joindre", "x.001"}, 1, Line(msg::kBadHeaderTitle, msg::kBadHeader)},
        StatusCase{"repair_left_out",
                   {"reparer", "x.001"},
                   1,
                   Line(msg::kRecoveryFilesTitle, msg::kNoRecoveryFilesHere)},
        StatusCase{"recovery_files_left_out",
                   {"decouper", "--reparation", "1", "a.bin"},
                   1,
                   Line(msg::kRecoveryFilesTitle, msg::kNoRecoveryFilesHere)},
        StatusCase{"device_name_of_the_pieces",
                   {"decouper", "-t", "40", "CONTRAT"},
                   1,
                   Line(msg::kBadNameTitle, msg::BadName("CON.001"))},
        StatusCase{"device_name_of_the_source",
                   {"decouper", "COM1.iso"},
                   1,
                   Line(msg::kBadNameTitle, msg::BadName("COM1.iso"))},
        StatusCase{
            "not_a_first_piece",
            {"joindre", "a.bin"},
            1,
            Line("Erreur : Mauvais fichier ... ",
                 " veuillez selectionner un fichier dont l'extention se termine par 001 !")}),
    [](const testing::TestParamInfo<StatusCase>& row) { return row.param.name; });

// Redirected output is written in the console's output code page, as cmd's own tools write, so
// that `type`, `for /f` and Windows PowerShell 5 read the accents back; a dash that the page
// lacks is written as '-'. UTF-8 where the page is UTF-8, and with no console at all.
TEST(CliOnWindows, RedirectedOutputIsInTheConsolesCodePage) {
  // A new console starts in the system's OEM code page: 850 in France, 437 in the United States
  // (and under Wine in the C locale), which place these letters alike.
  const bool oemWithTheseLetters = ::GetOEMCP() == 850 || ::GetOEMCP() == 437;
  const struct {
    bool withConsole;
    std::string out;
    std::string err;
  } cases[] = {
      {true,
       "Message ... - D\x82"
       "coupage Termin\x82. Souriez ...\r\n",
       "Erreur : en-t\x88te invalide - ce fichier n'est pas le premier morceau d'un d\x82"
       "coupage\r\n"},
      {false, Line(msg::kDoneTitle, msg::kSplitDone), Line(msg::kBadHeaderTitle, msg::kBadHeader)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withConsole ? "console" : "no console");
    if (c.withConsole && !oemWithTheseLetters) {
      continue;  // another OEM code page: its bytes are not those of this table
    }
    ScratchFolder folder;
    WriteFile(folder / "essai.bin", std::string(3000, 'e'));
    WriteFile(folder / "faux.001", "zip  0x3 data");
    Start start;
    start.withConsole = c.withConsole;
    const Ended split = RunCli(folder, {"decouper", "-t", "1", "essai.bin"}, start);
    EXPECT_EQ(split.exitStatus, 0u);
    EXPECT_EQ(split.out, c.out);
    const Ended join = RunCli(folder, {"joindre", "faux.001"}, start);
    EXPECT_EQ(join.exitStatus, 1u);
    EXPECT_EQ(join.err, c.err);
  }
  if (!oemWithTheseLetters) {
    GTEST_SKIP() << "OEM code page " << ::GetOEMCP() << ": only the case without a console ran";
  }
}

// Characters a code page lacks are written as their nearest ASCII, or '?'.
TEST(CliOnWindows, TextInACodePage) {
  const struct {
    unsigned page;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {850, "Découpage — 3 %",
       "D\x82"
       "coupage - 3 %"},
      {850, "« contrôle » … ’", "\xAE contr\x93le \xAF ... '"},
      {850, "日本", "??"},
      {850, "\xF0\x9F\x98\x80", "?"},
      {1252, "— é €", "\x97 \xE9 \x80"},
      {1251, "жё — é", "\xE6\xB8 \x97 ?"},
      {932, "ｱ日—", "\xB1\x93\xFA-"},  // 0x815C is U+2015 in this page, a best fit only
      {65001, "é — 日", "é — 日"},
      {0, "é — 日", "é — 日"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(morcelo_cli::InCodePage(c.utf8, c.page), c.bytes) << c.page << " " << c.utf8;
  }
}

// Log-off reaches only services, for any user's log-off: it stops nothing. The other events stop
// the command with the status a POSIX shell gives the matching signal.
TEST(CliOnWindows, ConsoleEventsThatStopACommand) {
  const struct {
    DWORD event;
    int status;
  } cases[] = {
      {CTRL_C_EVENT, 130},        {CTRL_BREAK_EVENT, 130}, {CTRL_CLOSE_EVENT, 143},
      {CTRL_SHUTDOWN_EVENT, 143}, {CTRL_LOGOFF_EVENT, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(morcelo_cli::StopStatusOfConsoleEvent(c.event), c.status) << c.event;
  }
}

// Killed while it holds its folder, as the task manager or a logoff kills it: the system
// closes its handles, and so deletes its lock file and its temporaries, which carry a delete
// disposition until they are put in place; the next command in the folder runs at once.
TEST(CliOnWindows, ACommandKilledInItsFolderLeavesTheFolderFree) {
  ScratchFolder folder;
  {
    // 4 GiB that take no room: the split runs for seconds, long enough to be killed mid-way.
    const HANDLE big = ::CreateFileW((folder / "big.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    ::DeviceIoControl(big, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = LONGLONG{4} << 30;
    const bool sized = ::SetFilePointerEx(big, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(big);
    ::CloseHandle(big);
    ASSERT_TRUE(sized);
  }
  WriteFile(folder / "big.001", "bin  002earlier piece one");
  WriteFile(folder / "big.002", "earlier piece two");
  const std::string small = morcelo_test::PatternBytes(3000, 22);
  WriteFile(folder / "small.bin", small);

  Started split(folder, {"decouper", "--taille", "8192", "big.bin"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Once a temporary holds data: in the middle of the split, not in the microseconds between a
  // temporary's creation and its delete disposition.
  auto temporaryThere = [&] {
    for (const std::string& name : folder.Leftovers()) {
      std::error_code ec;
      if (name.ends_with(".tmp") && fs::file_size(folder / name, ec) > 0 && !ec) {
        return true;
      }
    }
    return false;
  };
  while (!temporaryThere() && std::chrono::steady_clock::now() < deadline) {
    ::Sleep(2);
  }
  ASSERT_TRUE(temporaryThere()) << "the split never started writing";
  ASSERT_TRUE(fs::exists(folder / ".morcelo-lock"));
  split.Kill();
  EXPECT_EQ(split.Wait().exitStatus, 1u);
  EXPECT_FALSE(fs::exists(folder / ".morcelo-lock"));
  // Its temporaries went with it, before any other command came.
  EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});

  const Ended next = RunCli(folder, {"decouper", "-t", "1", "small.bin"});
  EXPECT_EQ(next.exitStatus, 0u) << next.err;
  EXPECT_EQ(ReadFile(folder / "small.003"), small.substr(2048));
  EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(folder / "big.001"), "bin  002earlier piece one");
  EXPECT_EQ(ReadFile(folder / "big.002"), "earlier piece two");
}

// --- Files that other programs hold for a moment -------------------------------------------

// Another program's handle on a file, as an antivirus scanner or an indexer takes it: reading,
// without delete sharing, so that the file can be neither renamed, replaced nor removed while
// it is open.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }
  }

 private:
  HANDLE handle_;
};

// A whole file, read as another program may read a file the command still uses: sharing
// everything, so that the command may rename or remove it meanwhile.
std::string ReadSharingAll(const fs::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes;
  if (file == INVALID_HANDLE_VALUE) {
    return bytes;
  }
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

// The first hidden file of the command whose name ends so, once it is there (nothing after 20 s).
std::optional<std::string> WaitForHidden(const ScratchFolder& folder, std::string_view ending) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : folder.Leftovers()) {
      if (name.ends_with(ending)) {
        return name;
      }
    }
    ::Sleep(2);
  }
  return std::nullopt;
}

// The folder's files but the output streams of the runs.
morcelo_test::Contents FilesOf(const ScratchFolder& folder) {
  morcelo_test::Contents contents = morcelo_test::ContentsOf(folder.path());
  std::erase_if(contents, [](const auto& entry) {
    return entry.first.starts_with(".out-") || entry.first.starts_with(".err-");
  });
  return contents;
}

// A set of three pieces of 1 KB in the folder, and beside it a source that gives five.
std::string EarlierSetAndALongerSource(const ScratchFolder& folder, const std::string& stem) {
  const std::string earlier = morcelo_test::PatternBytes(3000, 7);
  WriteFile(folder / (stem + ".bin"), earlier);
  EXPECT_EQ(RunCli(folder, {"decouper", "-t", "1", stem + ".bin"}).exitStatus, 0u);
  WriteFile(folder / (stem + ".bin"), morcelo_test::PatternBytes(5000, 8));
  return earlier;
}

// A file held for 200 ms while the command would rename it: the command waits for it and
// succeeds. The hold begins before the command starts and ends 200 ms after the command has
// begun its renames (its journal is there) or, for the join's single rename, its copy.
TEST(CliOnWindows, ARenameWaitsForAFileHeldForAMoment) {
  const struct {
    const char* held;
    bool join;
  } cases[] = {{"a.001", false}, {"a.002", false}, {"a.003", false}, {"a_Copie.bin", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    ScratchFolder folder;
    const std::string earlier = EarlierSetAndALongerSource(folder, "a");
    WriteFile(folder / "a_Copie.bin", "an earlier copy");
    HeldFile held(folder / c.held);
    Started command(folder, c.join ? std::vector<std::string>{"joindre", "a.001"}
                                   : std::vector<std::string>{"decouper", "-t", "1", "a.bin"});
    ASSERT_TRUE(WaitForHidden(folder, c.join ? ".tmp" : ".journal"));
    ::Sleep(200);
    held.Release();
    const Ended ended = command.Wait();
    EXPECT_EQ(ended.exitStatus, 0u) << ended.err;
    if (c.join) {
      EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == earlier);
    } else {
      EXPECT_EQ(ReadFile(folder / "a.001").substr(0, 8), "bin  005");
      EXPECT_TRUE(ReadFile(folder / "a.005") == morcelo_test::PatternBytes(5000, 8).substr(4096));
    }
    EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
  }
}

// Held for longer than the command waits: it fails, naming the file, and gives every name its
// earlier file back. Only the second link kept of the held file stays, since no name of a file
// held so can be removed; the next command removes it.
TEST(CliOnWindows, AFileHeldLongerThanTheCommandWaitsFailsItAndUndoesIt) {
  ScratchFolder folder;
  const std::string earlier = EarlierSetAndALongerSource(folder, "a");
  const morcelo_test::Contents before = FilesOf(folder);
  Ended ended;
  {
    const HeldFile held(folder / "a.002");
    ended = RunCli(folder, {"decouper", "-t", "1", "a.bin"});
  }
  EXPECT_EQ(ended.exitStatus, 1u);
  EXPECT_EQ(ended.err, Line(msg::kUnwritableTitle, msg::Unwritable("a.002")));
  morcelo_test::Contents after = FilesOf(folder);
  for (const std::string& name : folder.Leftovers()) {
    EXPECT_TRUE(name.ends_with(".bak")) << name;
    after.erase(name);
  }
  EXPECT_TRUE(after == before);
  const Ended next = RunCli(folder, {"joindre", "a.001"});
  EXPECT_EQ(next.exitStatus, 0u) << next.err;
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == earlier);
  EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
}

// Killed while it waits for a held file in its renames, the command leaves its journal: text
// without a carriage return, the names in UTF-8 as the wide-character calls gave them, piece 1
// first. The next command in the folder rolls the replacement back from it.
TEST(CliOnWindows, AKillInTheRenamesLeavesAJournalThatTheNextCommandRollsBack) {
  ScratchFolder folder;
  const std::string stem = "Relevé 日本";
  const std::string earlier = EarlierSetAndALongerSource(folder, stem);
  std::string journal;
  {
    const HeldFile held(folder / (stem + ".003"));
    Started command(folder, {"decouper", "-t", "1", stem + ".bin"});
    const std::optional<std::string> name = WaitForHidden(folder, ".journal");
    ASSERT_TRUE(name);
    // Complete once its last line is there. The renames then begin: piece 1 is moved aside
    // first, then the pieces replaced up to the held one, which the command waits for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!journal.ends_with("\nfin\n") && std::chrono::steady_clock::now() < deadline) {
      journal = ReadSharingAll(folder / *name);
    }
    while (fs::exists(folder / (stem + ".001")) && std::chrono::steady_clock::now() < deadline) {
      ::Sleep(1);
    }
    ::Sleep(100);
    command.Kill();
    EXPECT_EQ(command.Wait().exitStatus, 1u);
    ASSERT_TRUE(fs::exists(folder / *name)) << "the command was not killed in its renames";
  }
  EXPECT_EQ(journal.find('\r'), std::string::npos);
  const std::optional<std::vector<Fonctions::ReplacedName>> names =
      Fonctions::ParseJournal(journal);
  ASSERT_TRUE(names) << journal;
  std::vector<std::string> finals;
  for (const Fonctions::ReplacedName& name : *names) {
    finals.push_back(name.final);
    EXPECT_EQ(name.backup.empty(), name.final.ends_with(".004") || name.final.ends_with(".005"))
        << name.final;
  }
  EXPECT_EQ(finals, (std::vector<std::string>{stem + ".001", stem + ".002", stem + ".003",
                                              stem + ".004", stem + ".005"}));

  const Ended next = RunCli(folder, {"joindre", stem + ".001"});
  EXPECT_EQ(next.exitStatus, 0u) << next.err;
  EXPECT_TRUE(ReadFile(folder / (stem + "_Copie.bin")) == earlier);
  EXPECT_FALSE(fs::exists(folder / (stem + ".004")));
  EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
}

// --- checksums ---

std::string Sha256Hex(const std::string& bytes) {
  Fonctions::Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return Fonctions::HexOf(*sha.Final());
}

// decouper --controle writes the list byte for byte as on Linux, LF line ends and no CR, so that
// sha256sum reads it on any system; verifier and joindre check a set with it. The set has a
// folder of its own, apart from the files that catch the program's output, so that what the
// commands write there shows.
TEST(CliOnWindows, TheChecksumListIsTheSameTextAndChecksTheSet) {
  ScratchFolder runs;
  ScratchFolder set;
  const std::string source = morcelo_test::PatternBytes(3000000, 23);
  WriteFile(set / "data.bin", source);
  const std::string first = morcelo_test::EnginePath(set / "data.001");
  ASSERT_EQ(RunCli(runs, {"decouper", "--controle", "-t", "700",
                          morcelo_test::EnginePath(set / "data.bin")})
                .exitStatus,
            0u);
  std::string expected;
  for (const char* name : {"data.001", "data.002", "data.003", "data.004", "data.005"}) {
    expected += Sha256Hex(ReadFile(set / name)) + "  " + name + "\n";
  }
  const std::string list = ReadFile(set / "data.000");
  EXPECT_EQ(list.find('\r'), std::string::npos);
  EXPECT_EQ(list, expected);

  const morcelo_test::Contents before = morcelo_test::ContentsOf(set.path());
  const Ended whole = RunCli(runs, {"verifier", first});
  EXPECT_EQ(whole.exitStatus, 0u) << whole.err;
  EXPECT_EQ(whole.out, Line(msg::kDoneTitle, msg::SetComplete(5, true)));
  EXPECT_TRUE(morcelo_test::ContentsOf(set.path()) == before) << "no file, not even a lock";

  FlipBit(set / "data.003", 70000);
  fs::remove(set / "data.005");
  const morcelo_test::Contents damaged = morcelo_test::ContentsOf(set.path());
  const Ended bad = RunCli(runs, {"verifier", first});
  EXPECT_EQ(bad.exitStatus, 1u);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, Line(msg::kDamagedTitle, msg::ChecksumMismatches({"data.003"})) +
                         Line(msg::kMissingPieceTitle, msg::MissingPiece("data.005")) +
                         Line(msg::kIncompleteTitle, msg::SetIncomplete(2, 5)));
  EXPECT_TRUE(morcelo_test::ContentsOf(set.path()) == damaged);

  WriteFile(set / "data.005", "");
  fs::resize_file(set / "data.005", 3000000 - 4 * 700 * 1024);
  const Ended joined = RunCli(runs, {"joindre", first});
  EXPECT_EQ(joined.exitStatus, 1u);
  EXPECT_EQ(joined.err,
            Line(msg::kDamagedTitle, msg::ChecksumMismatches({"data.003", "data.005"})));
  EXPECT_FALSE(fs::exists(set / "data_Copie.bin"));
  EXPECT_EQ(set.Leftovers(), std::vector<std::string>{});
}

// While a command holds the folder (its lock file open without sharing), a check is refused
// before it reads anything; once the folder is free it runs.
TEST(CliOnWindows, ACheckIsRefusedWhileACommandHoldsTheFolder) {
  ScratchFolder runs;
  ScratchFolder set;
  WriteFile(set / "data.bin", morcelo_test::PatternBytes(5000, 24));
  ASSERT_EQ(RunCli(runs, {"decouper", "--controle", "-t", "1",
                          morcelo_test::EnginePath(set / "data.bin")})
                .exitStatus,
            0u);
  const std::string first = morcelo_test::EnginePath(set / "data.001");
  {
    const Fonctions::io::FolderLock held =
        Fonctions::io::FolderLock::Take(morcelo_test::EnginePath(set.path()) + "\\");
    ASSERT_EQ(held.state(), Fonctions::io::FolderLock::State::kHeld);
    const Ended refused = RunCli(runs, {"verifier", first});
    EXPECT_EQ(refused.exitStatus, 1u);
    EXPECT_EQ(refused.err, Line(msg::kBusyTitle, msg::kBusy));
  }
  const Ended checked = RunCli(runs, {"verifier", first});
  EXPECT_EQ(checked.exitStatus, 0u) << checked.err;
  EXPECT_EQ(checked.out, Line(msg::kDoneTitle, msg::SetComplete(5, true)));
}

}  // namespace

// The real morcelo-cli.exe started as Windows starts it: a wide command line that the program
// splits itself, its output streams redirected to files, and its exit status.
#include "windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <ostream>

#include "console_host.h"
#include "messages.h"
#include "test_support.h"

#ifndef MORCELO_CLI_PATH
#error "MORCELO_CLI_PATH names the executable under test"
#endif

namespace {

namespace fs = std::filesystem;
namespace msg = Fonctions::messages;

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

// Runs the program with the given words (UTF-8), its output streams in files of folder, and
// waits for its end.
Ended RunCli(const ScratchFolder& folder, const std::vector<std::string>& words,
             const Start& start = {}) {
  std::wstring commandLine = Quoted(fs::path(MORCELO_CLI_PATH).wstring());
  for (const std::string& word : words) {
    commandLine += L" " + Quoted(FromUtf8(word).wstring());
  }
  // Under names of their own: the child's copies of the handles may outlive it for a moment.
  static int run = 0;
  ++run;
  const fs::path outPath = folder.path() / (".out-" + std::to_string(run));
  const fs::path errPath = folder.path() / (".err-" + std::to_string(run));
  const HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::wstring environment = EnvironmentWith(start.environment);
  const fs::path current = start.currentFolder.empty() ? folder.path() : start.currentFolder;
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                        environment.data(), current.c_str(), &startup, &process);
  for (const HANDLE handle : {in, out, err}) {
    ::CloseHandle(handle);
  }
  Ended ended;
  EXPECT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
  if (started) {
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.hProcess, &ended.exitStatus);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  ended.out = ReadFile(outPath);
  ended.err = ReadFile(errPath);
  return ended;
}

// Redirected output is UTF-8 text with the system's line ends.
std::string Line(std::string_view title, std::string_view text) {
  return morcelo_cli::MessageLine(std::string(title), std::string(text)) + "\r\n";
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
       Line(msg::kUnreadableTitle, msg::Unreadable("absent.bin"))},
      {{"decouper", "C:absent.bin"}, Line(msg::kUnreadableTitle, msg::Unreadable("absent.bin"))},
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
        StatusCase{"missing_source",
                   {"decouper", "absent.bin"},
                   1,
                   Line(msg::kUnreadableTitle, msg::Unreadable("absent.bin"))},
        StatusCase{"missing_first_piece",
                   {"joindre", "absent.001"},
                   1,
                   Line(msg::kUnreadableTitle, msg::Unreadable("absent.001"))},
        StatusCase{"folder_as_source",
                   {"decouper", "dossier.bin"},
                   1,
                   Line(msg::kUnreadableTitle, msg::Unreadable("dossier.bin"))},
        StatusCase{
            "bad_header", {"joindre", "x.001"}, 1, Line(msg::kBadHeaderTitle, msg::kBadHeader)},
        StatusCase{
            "not_a_first_piece",
            {"joindre", "a.bin"},
            1,
            Line("Erreur : Mauvais fichier ... ",
                 " veuillez selectionner un fichier dont l'extention se termine par 001 !")}),
    [](const testing::TestParamInfo<StatusCase>& row) { return row.param.name; });

}  // namespace

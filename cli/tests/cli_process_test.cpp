// The real morcelo-cli, run as a user would: files on disk, output streams, exit statuses.
// Signals and odd files have tests of their own beside this one.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <ostream>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "child_process.h"
#include "messages.h"
#include "test_support.h"

#ifdef __linux__
#include "slow_disk.h"
#endif

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

// --- round trip ---

struct RoundTripCase {
  const char* name;
  std::vector<std::string> sizeArgs;
  std::size_t sourceLength;
  // Bytes of source data in a full piece. The file of piece 1 is 8 bytes longer, since it also
  // carries the header.
  std::uint64_t pieceSize;
  // The source length divided by pieceSize, rounded up: 5 * 1024 + 3 bytes in pieces of 1024 make
  // 6, the last holding 3 bytes.
  int pieces;
};
// gtest finds this overload through the argument's namespace and shows the row's name in a failure
// instead of dumping the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.name;
}

class CliRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Checks the pieces on disk between the two commands, so that a split and a join sharing the same
// mistake about sizes or names cannot pass by cancelling each other out.
TEST_P(CliRoundTrip, SplitThenJoinGivesTheSourceBack) {
  const RoundTripCase& c = GetParam();
  ScratchFolder folder;
  const std::string source = PatternBytes(c.sourceLength, 7);
  WriteFile(folder / "archive.zip", source);

  std::vector<std::string> split{"decouper"};
  split.insert(split.end(), c.sizeArgs.begin(), c.sizeArgs.end());
  split.push_back("archive.zip");
  const Ended cut = RunIn(folder, split);
  EXPECT_EQ(cut.exitStatus, 0);
  EXPECT_EQ(cut.out, Line(msg::kDoneTitle, msg::kSplitDone));
  EXPECT_EQ(cut.err, "") << "no progress bar when the error stream is a file";
  for (int n = 1; n <= c.pieces; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "archive.%03d", n);
    ASSERT_TRUE(fs::exists(folder / name)) << name;
    // The last piece holds only what remains, so just its existence is checked here; the
    // comparison of the joined copy with the source covers its content.
    if (n < c.pieces) {
      // In the default_1400 row, archive.001 must hold 1433600 + 8 = 1433608 bytes.
      EXPECT_EQ(fs::file_size(folder / name), c.pieceSize + (n == 1 ? 8 : 0)) << name;
    }
  }
  // One name past the last piece must be free. This matters most for equals_form, where 4096 bytes
  // fill two pieces of 2048 exactly and a third, empty one would be wrong.
  char next[32];
  std::snprintf(next, sizeof next, "archive.%03d", c.pieces + 1);
  EXPECT_FALSE(fs::exists(folder / next));

  const Ended joined = RunIn(folder, {"joindre", "archive.001"});
  EXPECT_EQ(joined.exitStatus, 0);
  EXPECT_EQ(joined.out, Line(msg::kDoneTitle, msg::kJoinDone));
  EXPECT_EQ(joined.err, "");
  EXPECT_TRUE(ReadFile(folder / "archive_Copie.zip") == source);
}

// Each row pairs a way of giving the size with a length that tests a boundary: one byte over a
// full piece, three bytes over five pieces, an exact multiple. "007" must be read as 7 KB, so
// 20000 bytes give two pieces of 7168 and one of 5664.
INSTANTIATE_TEST_SUITE_P(
    SizeForms, CliRoundTrip,
    testing::Values(RoundTripCase{"default_1400", {}, 1400 * 1024 + 1, 1400 * 1024, 2},
                    RoundTripCase{"long_option", {"--taille", "1"}, 5 * 1024 + 3, 1024, 6},
                    RoundTripCase{"equals_form", {"--taille=2"}, 4 * 1024, 2048, 2},
                    RoundTripCase{"short_option_leading_zero", {"-t", "007"}, 20000, 7168, 3}),
    [](const testing::TestParamInfo<RoundTripCase>& row) { return row.param.name; });

TEST(CliQuiet, PrintsNeitherCompletionNorProgressButStillErrors) {
  ScratchFolder folder;
  WriteFile(folder / "notes.txt", PatternBytes(3000, 3));
  const Ended cut = RunIn(folder, {"--quiet", "decouper", "-t", "1", "notes.txt"});
  EXPECT_EQ(cut.exitStatus, 0);
  EXPECT_EQ(cut.out, "");
  EXPECT_TRUE(fs::exists(folder / "notes.003"));
  const Ended refused = RunIn(folder, {"joindre", "-q", "notes.002"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err, "");
}

// --- the command line itself ---

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // Read only by rows whose status is not 2; for a usage error the test requires an empty stdout
  // itself.
  std::string stdoutStart;  // what a successful answer begins with
};
void PrintTo(const UsageCase& c, std::ostream* out) {
  *out << c.name;
}

class CliCommandLine : public testing::TestWithParam<UsageCase> {};

// Status 2 means the command line was not understood: the usage text goes to stderr and stdout
// stays empty. Otherwise the answer goes to stdout and stderr stays empty.
TEST_P(CliCommandLine, AnswersWithItsExitStatus) {
  const UsageCase& c = GetParam();
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "some bytes");
  const Ended ended = RunIn(folder, c.args);
  EXPECT_EQ(ended.exitStatus, c.status);
  if (c.status == 2) {
    EXPECT_EQ(ended.out, "");
    EXPECT_NE(ended.err.find("Usage : morcelo-cli"), std::string::npos) << ended.err;
  } else {
    // Only the beginning is compared, so the rest of the help text or the version number can
    // change without breaking the rows.
    EXPECT_TRUE(ended.out.starts_with(c.stdoutStart)) << ended.out;
    EXPECT_EQ(ended.err, "");
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin"}) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    Words, CliCommandLine,
    testing::Values(UsageCase{"nothing", {}, 2, ""},
                    UsageCase{"unknown_command", {"couper", "a.bin"}, 2, ""},
                    UsageCase{"unknown_option", {"decouper", "--vite", "a.bin"}, 2, ""},
                    UsageCase{"no_file", {"decouper"}, 2, ""},
                    UsageCase{"size_without_value", {"decouper", "a.bin", "--taille"}, 2, ""},
                    UsageCase{"two_files", {"decouper", "a.bin", "b.bin"}, 2, ""},
                    UsageCase{"join_with_a_size", {"joindre", "-t", "5", "a.001"}, 2, ""},
                    UsageCase{"help", {"--help"}, 0, "Usage : morcelo-cli decouper"},
                    UsageCase{"help_wins_over_a_command", {"decouper", "a.bin", "-h"}, 0, "Usage"},
                    UsageCase{"version", {"--version"}, 0, "morcelo-cli 1."}),
    [](const testing::TestParamInfo<UsageCase>& row) { return row.param.name; });

class CliRefusedSize : public testing::TestWithParam<std::string> {};

// The status is 1 and not 2: the command line is well formed and only the value is refused. That
// holds for "-5" too, which must be taken as the value of --taille and not as an unknown option.
TEST_P(CliRefusedSize, IsRefusedBeforeAnyFileIsTouched) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "some bytes");
  const Ended ended = RunIn(folder, {"decouper", "--taille", GetParam(), "a.bin"});
  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, Line(msg::kBadSizeTitle, msg::kBadSize));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin"});
}

// No naming function is given, so gtest numbers the rows: texts such as "1.5" or "-5" are not
// valid test names. The last value has twenty digits and does not fit in 64 bits, so a conversion
// that overflows must be refused as well.
INSTANTIATE_TEST_SUITE_P(Texts, CliRefusedSize,
                         testing::Values("0", "2097152", "-5", "abc", "1.5", "", " 700", "1e3",
                                         "99999999999999999999"));

// --- the engine's errors, one line each on the error stream ---

struct EngineErrorCase {
  const char* name;
  // Fills the empty scratch folder before the command runs.
  std::function<void(const ScratchFolder&)> prepare;
  std::vector<std::string> args;
  std::string expectedErr;
  // The whole content of the folder afterwards, in the order Names() lists it, so that a stray
  // output or a lost input both fail the row.
  std::vector<std::string> namesAfter;
};
void PrintTo(const EngineErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class CliEngineError : public testing::TestWithParam<EngineErrorCase> {};

TEST_P(CliEngineError, IsPrintedAndEndsWithStatusOne) {
  const EngineErrorCase& c = GetParam();
  ScratchFolder folder;
  c.prepare(folder);
  const Ended ended = RunIn(folder, c.args);
  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, c.expectedErr);
  EXPECT_EQ(folder.Names(), c.namesAfter);
}

void ThreePieces(const ScratchFolder& folder) {
  // With pieces of 1 KB, 2500 bytes give 1024, 1024 and 452.
  WriteFile(folder / "data.bin", PatternBytes(2500, 5));
  // A failed ASSERT returns from this helper only: the calling test goes on, though it is already
  // marked as failed.
  ASSERT_EQ(RunIn(folder, {"decouper", "-t", "1", "data.bin"}).exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliEngineError,
    testing::Values(
        EngineErrorCase{"bad_header",
                        [](const ScratchFolder& f) { WriteFile(f / "x.001", "zip  0x3 data"); },
                        {"joindre", "x.001"},
                        Line(msg::kBadHeaderTitle, msg::kBadHeader),
                        {"x.001"}},
        EngineErrorCase{"missing_piece",
                        [](const ScratchFolder& f) {
                          ThreePieces(f);
                          // The gap is in the middle: data.003 is still there, and the error must
                          // name the absent piece.
                          fs::remove(f / "data.002");
                        },
                        {"joindre", "data.001"},
                        Line(msg::kMissingPieceTitle, msg::MissingPiece("data.002")),
                        {"data.001", "data.003", "data.bin"}},
        EngineErrorCase{"name_not_ending_in_001",
                        [](const ScratchFolder& f) { ThreePieces(f); },
                        {"joindre", "data.002"},
                        Line("Erreur : Mauvais fichier ... ",
                             " veuillez selectionner un fichier dont l'extention se termine par "
                             "001 !"),
                        {"data.001", "data.002", "data.003", "data.bin"}},
        EngineErrorCase{"missing_source",
                        [](const ScratchFolder&) {},
                        {"decouper", "absent.bin"},
                        Line(msg::kUnreadableTitle,
                             msg::Unreadable("absent.bin") + " : fichier ou dossier introuvable"),
                        {}},
        EngineErrorCase{"empty_source",
                        [](const ScratchFolder& f) { WriteFile(f / "empty.bin", ""); },
                        {"decouper", "empty.bin"},
                        Line(msg::kEmptyTitle, msg::kEmpty),
                        {"empty.bin"}}),
    [](const testing::TestParamInfo<EngineErrorCase>& row) { return row.param.name; });

TEST(CliOutput, AFailedWriteOfTheCompletionLineIsAFailure) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "some bytes");
  Launch launch = In(folder, {"decouper", "a.bin"});
  // Every write to /dev/full fails with ENOSPC, so only the completion line is hit; the status
  // must report it even though the file to split was readable.
  launch.outputPath = "/dev/full";
  const Ended ended = RunToEnd(launch);
  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_NE(ended.err.find("sortie standard"), std::string::npos) << ended.err;
}

// --- progress on a terminal ---

TEST(CliProgress, ShowsOnATerminalAndIsClearedBeforeTheMessage) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(300000, 9));
  const Ended shown = RunToEnd(OnTerminal(In(folder, {"decouper", "-t", "64", "a.bin"})));
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_NE(shown.err.find("100 % [####################]"), std::string::npos) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r")) << "the bar is wiped out at the end";
  EXPECT_EQ(shown.out, Line(msg::kDoneTitle, msg::kSplitDone));

  // The same terminal and file as above, so the silence can only come from -q.
  const Ended quiet = RunToEnd(OnTerminal(In(folder, {"decouper", "-q", "-t", "64", "a.bin"})));
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.err, "");
}

#ifdef __linux__
// On a disk whose device writes back slowly what the page cache hands it, the bar shows the wait
// for the device with the share already there, which only grows, up to every byte.
TEST(CliProgress, ShowsTheShareOnTheDeviceWhileItWrites) {
  morcelo_test::SlowDisk disk(std::chrono::milliseconds(5), 8'000'000);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "no FUSE file system here (needs root and /dev/fuse)";
  }
  if (!disk.WriteBackWaitsForTheDevice()) {
    GTEST_SKIP() << "this kernel ends a FUSE page's write-back before the device answers";
  }
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(6 << 20, 9));
  // Only the pieces go to the slow disk, through --dossier; the source stays in an ordinary
  // folder, so reading it is not slowed by that disk.
  const Ended shown = RunToEnd(OnTerminal(
      In(folder, {"decouper", "-t", "1024", "--dossier", disk.path().string(), "a.bin"})));
  EXPECT_EQ(shown.exitStatus, 0) << shown.err;
  std::vector<int> shares;
  for (std::size_t at = 0, next = 0; at < shown.err.size(); at = next + 1) {
    // Redraws are separated by carriage returns. After the last one find() gives npos, which min()
    // turns into the length; `at` then passes the end and the loop stops.
    next = std::min(shown.err.find('\r', at), shown.err.size());
    const std::string line = shown.err.substr(at, next - at);
    if (line.find("écriture sur le disque") != std::string::npos) {
      // stoi reads the leading number and stops at the first other character, so "100 %  écriture
      // sur le disque" gives 100.
      shares.push_back(std::stoi(line));
    }
  }
  ASSERT_FALSE(shares.empty()) << shown.err;
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end())) << shown.err;
  // A first share below 100 proves the wait was shown while it was going on; a bar that jumped
  // straight to 100 would satisfy the other checks.
  EXPECT_LT(shares.front(), 100) << shown.err;
  EXPECT_EQ(shares.back(), 100) << shown.err;
}
#endif

// Every redraw of the bar fits a narrow terminal, so that none wraps onto a new line; and a dumb
// terminal, which shows each carriage return as a new line, gets no bar at all.
TEST(CliProgress, FitsANarrowTerminalAndStaysOffADumbOne) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3000000, 9));
  Launch narrow = OnTerminal(In(folder, {"decouper", "-t", "64", "a.bin"}));
  narrow.terminalColumns = 40;
  const Ended shown = RunToEnd(narrow);
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.err.find('\n'), std::string::npos) << shown.err;
  // The last line is the wait for the device, whose words take the bar's room.
  EXPECT_NE(shown.err.find("100 %  écriture sur le disque"), std::string::npos) << shown.err;
  for (std::size_t at = 0, next = 0; at < shown.err.size(); at = next + 1) {
    next = std::min(shown.err.find('\r', at), shown.err.size());
    // This counts bytes, and "é" takes two in UTF-8, so the check is slightly stricter than one on
    // columns. At most 39 bytes also leaves the last of the 40 columns free.
    EXPECT_LT(next - at, 40u) << shown.err.substr(at, next - at);
  }

  Launch dumb = OnTerminal(In(folder, {"decouper", "-t", "64", "a.bin"}));
  // The error stream is still a terminal here, so the missing bar must come from TERM; the
  // completion line on stdout is unaffected.
  dumb.variables = {"TERM=dumb"};
  const Ended plain = RunToEnd(dumb);
  EXPECT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, Line(msg::kDoneTitle, msg::kSplitDone));
}

}  // namespace
}  // namespace morcelo_cli_test

// Checksums through the real morcelo-cli, as a user meets them: the list that decouper --controle
// writes, which the system's sha256sum reads; joindre refusing a piece that does not match;
// verifier naming every piece to fetch again, writing nothing, and stopping as the other
// commands do.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "messages.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::ByteFlipper;
using morcelo_test::Contents;
using morcelo_test::ContentsOf;
using morcelo_test::FlipBit;
using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::ShellIn;
using morcelo_test::ShellRun;
using morcelo_test::WriteFile;

// head -c 5000000 /dev/urandom >data.bin && morcelo-cli decouper --controle -t 1000 data.bin
// sha256sum -c data.000 (and busybox's, shasum's, rhash's)
TEST(CliChecksums, EveryCheckerChecksTheSetWithItsListAndNamesAChangedPiece) {
  struct Checker {
    const char* command;
    const char* failed;  // what follows the name of a piece that no longer matches on its line
  };
  const Checker checkers[] = {
      {"sha256sum --strict -c data.000", ": FAILED"},
      {"busybox sha256sum -c data.000", ": FAILED"},
      {"shasum -a 256 --strict -c data.000", ": FAILED"},
      {"rhash -c data.000", " ERR"},
  };
  // Whether a line of the output begins with the piece's name and holds the word.
  const auto says = [](const std::string& output, const std::string& piece, const char* word) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(piece) && line.find(word) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  for (const Checker& checker : checkers) {
    SCOPED_TRACE(checker.command);
    ScratchFolder folder;
    WriteFile(folder / "data.bin", PatternBytes(5000000, 1));
    const Ended cut = RunIn(folder, {"decouper", "--controle", "-t", "1000", "data.bin"});
    ASSERT_EQ(cut.exitStatus, 0) << cut.err;
    EXPECT_EQ(cut.out, Line(msg::kDoneTitle, msg::kSplitDone));
    const ShellRun fresh = ShellIn(folder.path(), checker.command);
    EXPECT_EQ(fresh.status, 0) << fresh.output;
    for (const char* name : {"data.001", "data.002", "data.003", "data.004", "data.005"}) {
      EXPECT_TRUE(says(fresh.output, name, "OK")) << fresh.output;
    }

    FlipBit(folder / "data.004", 123456);
    const ShellRun changed = ShellIn(folder.path(), checker.command);
    EXPECT_NE(changed.status, 0);
    EXPECT_TRUE(says(changed.output, "data.004", checker.failed)) << changed.output;
    EXPECT_TRUE(says(changed.output, "data.003", "OK")) << changed.output;
  }
}

// Another program rewriting data.bin in place while morcelo-cli decouper --controle splits it:
// whatever bytes each piece got, sha256sum -c data.000 checks every one of them.
TEST(CliChecksums, AListChecksItsOwnPiecesWhenTheSourceIsRewrittenDuringTheSplit) {
  ScratchFolder folder;
  WriteFile(folder / "data.bin", PatternBytes(8000000, 3));
  for (int round = 0; round < 15; ++round) {
    {
      const ByteFlipper flipper(folder / "data.bin", 4000000 + 17 * round);
      const Ended cut = RunIn(folder, {"decouper", "--controle", "-t", "500", "data.bin"});
      ASSERT_EQ(cut.exitStatus, 0) << cut.err;
    }
    const ShellRun check = ShellIn(folder.path(), "sha256sum --quiet --strict -c data.000");
    ASSERT_EQ(check.status, 0) << round << ": " << check.output;
  }
}

// morcelo-cli decouper --controle x.iso; (a piece damaged); morcelo-cli joindre x.001
TEST(CliChecksums, AJoinCopiesNothingFromAPieceThatDoesNotMatch) {
  ScratchFolder folder;
  const std::string source = PatternBytes(3000000, 2);
  WriteFile(folder / "x.iso", source);
  ASSERT_EQ(RunIn(folder, {"decouper", "--controle", "-t", "700", "x.iso"}).exitStatus, 0);
  const Ended whole = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_TRUE(ReadFile(folder / "x_Copie.iso") == source);

  FlipBit(folder / "x.002", 1);
  FlipBit(folder / "x.005", 2);
  const Contents before = ContentsOf(folder.path());
  const Ended refused = RunIn(folder, {"joindre", "x.001"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, Line(msg::kDamagedTitle, msg::ChecksumMismatches({"x.002", "x.005"})));
  EXPECT_TRUE(ContentsOf(folder.path()) == before) << "the earlier copy stays, nothing is added";
}

// --- verifier ---

struct VerifyCase {
  const char* name;
  bool list;
  std::function<void(const ScratchFolder&)> damage;
  std::string out;
  std::string err;
  int status;
};
void PrintTo(const VerifyCase& c, std::ostream* out) {
  *out << c.name;
}

class CliVerify : public testing::TestWithParam<VerifyCase> {};

// morcelo-cli decouper [--controle] -t 1000 data.bin; (damage); morcelo-cli verifier data.001
TEST_P(CliVerify, OneLinePerBadPieceThenTheSummaryAndNothingWritten) {
  const VerifyCase& c = GetParam();
  ScratchFolder folder;
  WriteFile(folder / "data.bin", PatternBytes(5000000, 3));
  std::vector<std::string> split = {"decouper", "-t", "1000", "data.bin"};
  if (c.list) {
    split.insert(split.begin() + 1, "--controle");
  }
  ASSERT_EQ(RunIn(folder, split).exitStatus, 0);
  c.damage(folder);
  const Contents before = ContentsOf(folder.path());
  const Ended checked = RunIn(folder, {"verifier", "data.001"});
  EXPECT_EQ(checked.exitStatus, c.status);
  EXPECT_EQ(checked.out, c.out);
  EXPECT_EQ(checked.err, c.err);
  EXPECT_TRUE(ContentsOf(folder.path()) == before) << "byte for byte, hidden files included";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CliVerify,
    testing::Values(VerifyCase{"whole_with_a_list", true, [](const ScratchFolder&) {},
                               Line(msg::kDoneTitle, msg::SetComplete(5, true)), "", 0},
                    VerifyCase{"whole_without_a_list", false, [](const ScratchFolder&) {},
                               Line(msg::kDoneTitle, msg::SetComplete(5, false)), "", 0},
                    VerifyCase{"one_flipped_byte", true,
                               [](const ScratchFolder& f) { FlipBit(f / "data.005", 900000); }, "",
                               Line(msg::kDamagedTitle, msg::ChecksumMismatches({"data.005"})) +
                                   Line(msg::kIncompleteTitle, msg::SetIncomplete(1, 5)),
                               1},
                    VerifyCase{"missing_short_and_flipped", true,
                               [](const ScratchFolder& f) {
                                 fs::remove(f / "data.002");
                                 fs::resize_file(f / "data.003", 10);
                                 FlipBit(f / "data.004", 5);
                               },
                               "",
                               Line(msg::kMissingPieceTitle, msg::MissingPiece("data.002")) +
                                   Line(msg::kDamagedTitle, msg::WrongLengths({"data.003"})) +
                                   Line(msg::kDamagedTitle, msg::ChecksumMismatches({"data.004"})) +
                                   Line(msg::kIncompleteTitle, msg::SetIncomplete(3, 5)),
                               1}),
    [](const testing::TestParamInfo<VerifyCase>& row) { return std::string(row.param.name); });

// Every call of the check that could change a file, traced: files are opened for reading only,
// nothing is created, renamed, linked, removed or cut, and only the output streams are written.
TEST(CliVerifyWritesNothing, NotOneCallChangesAFile) {
  if (!StraceCanTrace()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchFolder folder;
  ScratchFolder traces;
  WriteFile(folder / "data.bin", PatternBytes(3000000, 6));
  ASSERT_EQ(RunIn(folder, {"decouper", "--controle", "-t", "700", "data.bin"}).exitStatus, 0);
  FlipBit(folder / "data.002", 3);
  const fs::path trace = traces / "trace";
  Launch launch = In(folder, {"verifier", "data.001"});
  // -y names each descriptor's file: a pipe that the sanitizers write to when they test memory
  // is no file.
  launch.wrapper = {"/usr/bin/strace",
                    "-f",
                    "-qq",
                    "-y",
                    "-o",
                    trace.string(),
                    "-e",
                    "trace=open,openat,openat2,creat,mkdir,mkdirat,mknod,mknodat,rename,renameat,"
                    "renameat2,link,linkat,symlink,symlinkat,unlink,unlinkat,rmdir,truncate,"
                    "ftruncate,fallocate,write,pwrite64,writev,pwritev,pwritev2,copy_file_range,"
                    "sendfile,splice,chmod,fchmod,fchmodat,chown,fchown,fchownat,utimensat,"
                    "setxattr,fsetxattr,lsetxattr,removexattr,fremovexattr,flock"};
  const Ended checked = RunToEnd(launch);
  EXPECT_EQ(checked.exitStatus, 1) << checked.err;
  std::ifstream lines(trace);
  int opens = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t call = line.find_first_not_of("0123456789 ");
    const std::string what = line.substr(call);
    if (what.starts_with("open")) {
      ++opens;
      EXPECT_NE(what.find("O_RDONLY"), std::string::npos) << what;
      for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}) {
        EXPECT_EQ(what.find(flag), std::string::npos) << what;
      }
    } else if (what.starts_with("flock")) {
      EXPECT_NE(what.find("LOCK_SH"), std::string::npos) << what;
    } else if (!what.starts_with("+++") && !what.starts_with("---") &&
               !what.starts_with("<... ")) {  // the end of a call cut by another thread's
      EXPECT_TRUE(what.starts_with("write(1<") || what.starts_with("write(2<") ||
                  (what.starts_with("write(") && what.find("<pipe:[") == what.find('<')))
          << what;
    }
  }
  EXPECT_GT(opens, 5) << "the trace holds the opens of the pieces";
}

TEST(CliVerifyCommandLine, TakesOnePieceOneAndNoOption) {
  ScratchFolder folder;
  WriteFile(folder / "data.bin", PatternBytes(3000, 4));
  ASSERT_EQ(RunIn(folder, {"decouper", "--controle", "-t", "1", "data.bin"}).exitStatus, 0);
  const Ended wrongName = RunIn(folder, {"verifier", "data.002"});
  EXPECT_EQ(wrongName.exitStatus, 1);
  EXPECT_EQ(wrongName.err, Line(msg::kWrongFileTitle, msg::kWrongFile));
  for (const std::vector<std::string>& words : {std::vector<std::string>{"verifier"},
                                                {"verifier", "-t", "5", "data.001"},
                                                {"verifier", "--controle", "data.001"},
                                                {"joindre", "--controle", "data.001"},
                                                {"verifier", "data.001", "data.002"}}) {
    SCOPED_TRACE(words.size() > 1 ? words[1] : words[0]);
    const Ended ended = RunIn(folder, words);
    EXPECT_EQ(ended.exitStatus, 2);
    EXPECT_NE(ended.err.find("Usage : morcelo-cli"), std::string::npos) << ended.err;
  }
  const Ended quiet = RunIn(folder, {"vérifier", "-q", "data.001"});
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
}

TEST(CliVerifyProgress, ShowsTheBytesCheckedOnATerminal) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3000000, 5));
  ASSERT_EQ(RunIn(folder, {"decouper", "--controle", "-t", "100", "a.bin"}).exitStatus, 0);
  const Ended shown = RunToEnd(OnTerminal(In(folder, {"verifier", "a.001"})));
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_NE(shown.err.find("100 % [####################]  2,9 / 2,9 Mio"), std::string::npos)
      << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r")) << "the bar is wiped out before the summary";
  EXPECT_EQ(shown.out, Line(msg::kDoneTitle, msg::SetComplete(30, true)));
}

// Each entry of the folder, hidden ones included: its length, and the bytes of the small ones.
std::map<std::string, std::string> Snapshot(const ScratchFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::uintmax_t length = fs::file_size(entry.path());
    files[entry.path().filename().string()] =
        length <= 4096 ? ReadFile(entry.path()) : std::to_string(length) + " bytes";
  }
  return files;
}

// Bytes the process has read so far, from /proc.
std::uint64_t BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  return 0;
}

// A check caught in the middle of a long set: each stop signal ends it with its status, without
// a word, and the folder is as it was.
TEST(CliVerifyStop, EveryStopSignalEndsACheckAtOnce) {
  ScratchFolder folder;
  // 4 GiB that take no room, under a list whose checksums they do not match: the check reads
  // them all, for seconds.
  WriteFile(folder / "big.001", "bin  002");
  fs::resize_file(folder / "big.001", (std::uintmax_t{2} << 30) + 8);
  WriteFile(folder / "big.002", "");
  fs::resize_file(folder / "big.002", std::uintmax_t{2} << 30);
  WriteFile(folder / "big.000", "# Morcelo : sommes de contrôle SHA-256 des morceaux de big.bin\n" +
                                    std::string(64, 'a') + "  big.001\n" + std::string(64, 'b') +
                                    "  big.002\n");
  const auto before = Snapshot(folder);
  for (const auto& [signalNumber, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE(status);
    ChildProcess child(In(folder, {"verifier", "big.001"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BytesRead(child.Pid()) < (std::uint64_t{64} << 20) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child.Signal(signalNumber);
    const Ended ended = child.Wait(std::chrono::seconds(10));
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, status) << ended.err;
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
  }
  EXPECT_EQ(Snapshot(folder), before);
}

// A terminal made narrower while a long check runs: the bar drawn after that fits the new width,
// so that none wraps onto a new line.
TEST(CliProgress, FollowsTheTerminalsNewWidth) {
  ScratchFolder folder;
  WriteFile(folder / "big.001", "bin  002");
  fs::resize_file(folder / "big.001", (std::uintmax_t{2} << 30) + 8);
  WriteFile(folder / "big.002", "");
  fs::resize_file(folder / "big.002", std::uintmax_t{2} << 30);
  WriteFile(folder / "big.000",
            std::string(64, 'a') + "  big.001\n" + std::string(64, 'b') + "  big.002\n");
  Launch launch = OnTerminal(In(folder, {"verifier", "big.001"}));
  launch.terminalColumns = 100;
  ChildProcess child(launch);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (child.TerminalSoFar().find(" Gio") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_NE(child.TerminalSoFar().find(" Gio"), std::string::npos) << "no bar at 100 columns";
  // Stopped while its terminal changes, so that every line it draws later is drawn after.
  child.Signal(SIGSTOP);
  child.ResizeTerminal(40);
  const std::size_t resized = child.TerminalSoFar().size();
  child.Signal(SIGCONT);
  const Ended ended = child.Wait(std::chrono::seconds(60));
  EXPECT_EQ(ended.exitStatus, 1) << "the list does not match";
  EXPECT_GT(ended.err.find('\n', resized), ended.err.find("Erreur :", resized))
      << "a new line before the messages";
  // The first line after the stop may have been made before it.
  std::size_t at = ended.err.find('\r', resized + 1);
  int drawn = 0;
  for (std::size_t next = 0; at < ended.err.size() && ended.err[at] == '\r'; at = next) {
    next = ended.err.find_first_of("\rE", at + 1);
    next = next == std::string::npos ? ended.err.size() : next;
    const std::string line = ended.err.substr(at + 1, next - at - 1);
    EXPECT_LT(line.size(), 40u) << line;
    drawn += line.find('%') != std::string::npos;
  }
  EXPECT_GE(drawn, 1) << ended.err.substr(resized);
}

}  // namespace
}  // namespace morcelo_cli_test

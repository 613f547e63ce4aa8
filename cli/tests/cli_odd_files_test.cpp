// A FIFO in any role the real morcelo-cli reads (the source, piece 1, a later piece) ends the
// command at once with "lecture impossible" and nothing written: `timeout 5 morcelo-cli decouper
// pipe.zip` never has to step in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <ostream>

#include "child_process.h"
#include "messages.h"
#include "test_support.h"

namespace morcelo_cli_test {
namespace {

namespace msg = Fonctions::messages;

using morcelo_test::PatternBytes;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

struct FifoCase {
  const char* name;
  std::map<std::string, std::string> files;  // regular files and their bytes
  const char* fifo;
  std::vector<std::string> args;
};
void PrintTo(const FifoCase& c, std::ostream* out) {
  *out << c.name;
}

class CliFifo : public testing::TestWithParam<FifoCase> {};

TEST_P(CliFifo, EndsAtOnceWithTheErrorAndWritesNothing) {
  const FifoCase& c = GetParam();
  ScratchFolder folder;
  for (const auto& [name, bytes] : c.files) {
    WriteFile(folder / name, bytes);
  }
  ASSERT_EQ(::mkfifo((folder / c.fifo).c_str(), 0600), 0);
  const std::vector<std::string> before = folder.Names();

  // As under `timeout 5`: SIGTERM after five seconds, then SIGKILL.
  const Ended ended = ChildProcess(In(folder, c.args)).Wait(std::chrono::seconds(5));

  EXPECT_FALSE(ended.timedOut) << "blocked on the FIFO";
  EXPECT_EQ(ended.exitStatus, 1);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, Line(msg::kUnreadableTitle,
                            msg::Unreadable(c.fifo) + " : ce n'est pas un fichier ordinaire"));
  EXPECT_EQ(folder.Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Roles, CliFifo,
    testing::Values(FifoCase{"source", {}, "pipe.zip", {"decouper", "pipe.zip"}},
                    FifoCase{"piece_one", {}, "pipe.001", {"joindre", "pipe.001"}},
                    FifoCase{
                        "later_piece",
                        {{"data.001", "bin  003" + PatternBytes(1024, 1)}, {"data.003", "end"}},
                        "data.002",
                        {"joindre", "data.001"}}),
    [](const testing::TestParamInfo<FifoCase>& row) { return row.param.name; });

}  // namespace
}  // namespace morcelo_cli_test

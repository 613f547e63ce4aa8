// Only regular files are read. A FIFO or a device in any role a split or a join reads (the
// source, piece 1, a later piece), under its own name or through a link, is refused at once with
// "lecture impossible": nothing waits on it and nothing is written.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "fifo_trap.h"
#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;

struct OddCase {
  const char* name;
  std::map<std::string, std::string> files;  // regular files and their bytes
  std::vector<std::string> fifos;
  std::map<std::string, std::string> links;  // name, target
  const char* command;                       // "split NAME" or "join NAME"
  const char* refused;                       // the name the message gives
};

const std::string kPieceOne = "bin  003" + PatternBytes(1024, 4);
const std::string kPieceTwo = PatternBytes(1024, 5);

const OddCase kCases[] = {
    {"FIFO as the source", {}, {"pipe.zip"}, {}, "split pipe.zip", "pipe.zip"},
    {"link to a FIFO as the source",
     {},
     {"pipe"},
     {{"link.zip", "pipe"}},
     "split link.zip",
     "link.zip"},
    {"device as the source", {}, {}, {{"zero.bin", "/dev/zero"}}, "split zero.bin", "zero.bin"},
    {"FIFO as piece 1", {}, {"pipe.001"}, {}, "join pipe.001", "pipe.001"},
    {"FIFO as a later piece",
     {{"data.001", kPieceOne}, {"data.003", "end"}},
     {"data.002"},
     {},
     "join data.001",
     "data.002"},
    {"FIFO as the last piece",
     {{"data.001", kPieceOne}, {"data.002", kPieceTwo}},
     {"data.003"},
     {},
     "join data.001",
     "data.003"},
    {"device as a later piece",
     {{"data.001", kPieceOne}, {"data.003", "end"}},
     {},
     {{"data.002", "/dev/zero"}},
     "join data.001",
     "data.002"},
};

TEST(OddFiles, AreRefusedAtOnceAndNothingIsWritten) {
  for (const OddCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    for (const auto& [name, bytes] : c.files) {
      WriteFile(folder / name, bytes);
    }
    std::vector<std::unique_ptr<FifoTrap>> traps;
    for (const std::string& name : c.fifos) {
      traps.push_back(std::make_unique<FifoTrap>(folder / name, std::chrono::seconds(2)));
    }
    for (const auto& [name, target] : c.links) {
      fs::create_symlink(target, folder / name);
    }
    const std::vector<std::string> namesBefore = folder.Names();

    RecordingHost host;
    std::istringstream words(c.command);
    std::string verb, name;
    words >> verb >> name;
    if (verb == "split") {
      Fonctions::SplitFile(EnginePath(folder / name), 1, host);
    } else {
      Fonctions::JoinPieces(EnginePath(folder / name), host);
    }

    EXPECT_EQ(
        host.shown,
        (std::vector<Shown>{{std::string(msg::kUnreadableTitle), msg::Unreadable(c.refused)}}));
    for (const std::unique_ptr<FifoTrap>& trap : traps) {
      EXPECT_FALSE(trap->Sprung()) << "the command waited for a writer on a FIFO";
    }
    EXPECT_EQ(folder.Names(), namesBefore);
    for (const auto& [file, bytes] : c.files) {
      EXPECT_EQ(ReadFile(folder / file), bytes) << file;
    }
  }
}

}  // namespace
}  // namespace morcelo_test

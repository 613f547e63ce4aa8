// What a split or a join refuses, and the disk afterwards: the message, nothing written, the
// source and earlier files as they were, no temporary left.
#include <gtest/gtest.h>

#include <map>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
constexpr std::uint64_t kKB = 1024;

Contents Snapshot(const ScratchFolder& folder) {
  return ContentsOf(folder.path());
}

void Fill(const ScratchFolder& folder, const Contents& contents) {
  for (const auto& [name, bytes] : contents) {
    if (bytes == "<folder>") {
      fs::create_directory(folder / name);
    } else {
      WriteFile(folder / name, bytes);
    }
  }
}

struct Refusal {
  const char* name;
  Contents files;
  std::string command;  // "split NAME KB", "join NAME" or "verify NAME"
  Shown expected;
};

const std::string kSource = PatternBytes(5 * kKB, 3);
const std::string kOldSet = "bin  002";

std::vector<Refusal> Refusals() {
  const Shown badSize{std::string(msg::kBadSizeTitle), std::string(msg::kBadSize)};
  const Shown badHeader{std::string(msg::kBadHeaderTitle), std::string(msg::kBadHeader)};
  const Shown pieceIsSource{std::string(msg::kPieceIsSourceTitle),
                            std::string(msg::kPieceIsSource)};
  const Shown shortName{std::string(msg::kShortNameTitle), std::string(msg::kShortName)};
  const Shown wrongFile{std::string(msg::kWrongFileTitle), std::string(msg::kWrongFile)};
  auto unreadable = [](const char* name) {
    return Shown{std::string(msg::kUnreadableTitle), msg::Unreadable(name)};
  };
  auto unwritable = [](const char* name) {
    return Shown{std::string(msg::kUnwritableTitle), msg::Unwritable(name)};
  };
  auto missing = [](const char* name) {
    return Shown{std::string(msg::kMissingPieceTitle), msg::MissingPiece(name)};
  };
  auto damaged = [](std::vector<std::string> names) {
    return Shown{std::string(msg::kDamagedTitle), msg::WrongLengths(names)};
  };
  auto tooLong = [](const std::string& name) {
    return Shown{std::string(msg::kNameTooLongTitle), msg::NameTooLong(name)};
  };
  const Contents sourceAndOldSet = {
      {"a.bin", kSource}, {"a.001", kOldSet + "old1"}, {"a.002", "old2"}};
  // 248 + 4 bytes: the pieces' names fit, the copy's (248 + 10 bytes) would not.
  const std::string longBase(248, 'n');
  return {
      {"size 0", sourceAndOldSet, "split a.bin 0", badSize},
      {"size -5", sourceAndOldSet, "split a.bin -5", badSize},
      {"size 2097152", sourceAndOldSet, "split a.bin 2097152", badSize},
      {"size INT32_MIN", sourceAndOldSet, "split a.bin -2147483648", badSize},
      {"name of three characters", {{"abc", kSource}}, "split abc 1", shortName},
      {"empty source is kept",
       {{"e.bin", ""}},
       "split e.bin 1",
       {std::string(msg::kEmptyTitle), std::string(msg::kEmpty)}},
      {"1000 pieces",
       {{"m.bin", std::string(1000 * kKB, 'x')}},
       "split m.bin 1",
       {std::string(msg::kTooManyTitle), std::string(msg::kTooMany)}},
      {"piece 1 of an earlier set", {{"x.001", kSource}}, "split x.001 1", pieceIsSource},
      {"x.005 into five pieces", {{"x.005", kSource}}, "split x.005 1", pieceIsSource},
      {"missing source", sourceAndOldSet, "split nothere.bin 1", unreadable("nothere.bin")},
      {"folder as source", {{"dir.bin", "<folder>"}}, "split dir.bin 1", unreadable("dir.bin")},
      {"missing selected file", {}, "join a.001", unreadable("a.001")},
      {"folder as selected file", {{"d.001", "<folder>"}}, "join d.001", unreadable("d.001")},
      {"selected file of 7 bytes", {{"a.001", "bin  00"}}, "join a.001", badHeader},
      {"count not three digits", {{"a.001", "bin  0x2data"}}, "join a.001", badHeader},
      {"extension that climbs out", {{"a.001", "../  001data"}}, "join a.001", badHeader},
      {"extension with a control byte", {{"a.001", "a\tb  001data"}}, "join a.001", badHeader},
      {"piece 1 under its own name too short",
       {{"abc001", "bin  001"}, {"ab.001", "bin"}},
       "join abc001",
       badHeader},
      {"missing middle piece",
       {{"a.001", "bin  003one"}, {"a.002", "two"}},
       "join a.001",
       missing("a.003")},
      {"piece 1 missing under its piece name",
       {{"abc001", "bin  002"}, {"ab.002", "two"}},
       "join abc001",
       missing("ab.001")},
      {"piece that is a folder",
       {{"a.001", "bin  002one"}, {"a.002", "<folder>"}},
       "join a.001",
       unreadable("a.002")},
      {"name of three characters", {{"001", "bin  001"}}, "join 001", shortName},
      // Whoever calls, only a file whose name ends in 001 starts a set.
      {"join of a piece 2", {{"a.001", "bin  002one"}, {"a.002", "two"}}, "join a.002", wrongFile},
      {"check of a source", {{"a.bin", kSource}}, "verify a.bin", wrongFile},
      {"join of a name too short and not 001", {{"ab", "bin  001"}}, "join ab", wrongFile},
      // A folder under a final name is found before anything is written or renamed.
      {"folder under a piece name",
       {{"a.bin", kSource}, {"a.001", kOldSet + "old1"}, {"a.003", "<folder>"}},
       "split a.bin 1",
       unwritable("a.003")},
      {"folder under the output name",
       {{"a.001", "bin  001data"}, {"a_Copie.bin", "<folder>"}},
       "join a.001",
       unwritable("a_Copie.bin")},
      // Lengths no split gives: refused before the copy is created.
      {"piece 1 holding only its header",
       {{"a.001", "bin  002"}, {"a.002", "xy"}},
       "join a.001",
       damaged({"a.001"})},
      {"empty later piece",
       {{"a.001", "bin  003abc"}, {"a.002", "abc"}, {"a.003", ""}},
       "join a.001",
       damaged({"a.003"})},
      {"piece 2 longer than piece 1",
       {{"a.001", "bin  002abc"}, {"a.002", "abcd"}},
       "join a.001",
       damaged({"a.001", "a.002"})},
      // Names the system would refuse, found before anything is written.
      {"split whose copy's name would be too long",
       {{longBase + ".bin", kSource}},
       "split " + longBase + ".bin 1",
       tooLong(longBase + "_Copie.bin")},
      {"join whose copy's name would be too long",
       {{longBase + ".001", "bin  001data"}},
       "join " + longBase + ".001",
       tooLong(longBase + "_Copie.bin")},
  };
}

TEST(Refusals, MessageAndNothingChanged) {
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    Fill(folder, c.files);
    const Contents before = Snapshot(folder);
    RecordingHost host;
    std::istringstream words(c.command);
    std::string verb, name;
    words >> verb >> name;
    if (verb == "split") {
      std::int32_t sizeKB = 0;
      words >> sizeKB;
      Fonctions::SplitFile(EnginePath(folder / name), sizeKB, host);
    } else if (verb == "join") {
      Fonctions::JoinPieces(EnginePath(folder / name), host);
    } else {
      Fonctions::VerifyPieces(EnginePath(folder / name), host);
    }
    EXPECT_EQ(host.shown, std::vector<Shown>{c.expected});
    EXPECT_EQ(host.kinds, std::vector{Fonctions::MessageKind::kRefused});
    EXPECT_EQ(Snapshot(folder), before);
  }
}

TEST(Refusals, PieceNamesThatMissTheSourceAreFine) {
  // x.005 cut into four pieces writes x.001 to x.004 and leaves the source alone.
  ScratchFolder folder;
  WriteFile(folder / "x.005", kSource);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "x.005"), 2, host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].title, msg::kDoneTitle);
  EXPECT_EQ(ReadFile(folder / "x.005"), kSource);
  EXPECT_EQ(ReadFile(folder / "x.001"), "005  003" + kSource.substr(0, 2 * kKB));
}

#ifndef _WIN32
TEST(Refusals, PieceNameThatIsALinkToTheSource) {
  for (const bool hard : {false, true}) {
    ScratchFolder folder;
    WriteFile(folder / "a.bin", kSource);
    if (hard) {
      fs::create_hard_link(folder / "a.bin", folder / "a.002");
    } else {
      fs::create_symlink("a.bin", folder / "a.002");
    }
    RecordingHost host;
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 2, host);
    EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kPieceIsSourceTitle),
                                               std::string(msg::kPieceIsSource)}}))
        << (hard ? "hard link" : "symbolic link");
    EXPECT_EQ(ReadFile(folder / "a.bin"), kSource);
    EXPECT_FALSE(fs::exists(folder / "a.001"));
  }
}
#endif

// A stop asked at any moment: no message, no temporary, the earlier files as they were.
TEST(Stop, LeavesTheEarlierFilesAndNoTemporary) {
  struct StopCase {
    const char* name;
    int atTurn;             // stop asked during this turn of the event loop (0: never)
    std::uint64_t atBytes;  // or once this many bytes are copied
  };
  const StopCase cases[] = {
      {"before the first piece", 1, UINT64_MAX},
      {"before the third piece", 3, UINT64_MAX},
      {"inside the first piece", 0, 100},
      {"inside the last piece", 0, 5 * kKB - 10},
  };
  const Contents earlier = {{"a.bin", kSource},
                            {"a.001", kOldSet + "old1"},
                            {"a.002", "old2"},
                            {"a_Copie.bin", "old copy"}};
  for (const StopCase& c : cases) {
    for (const bool join : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (join ? " (join)" : " (split)"));
      ScratchFolder folder;
      Fill(folder, earlier);
      if (join) {
        RecordingHost splitHost;
        Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, splitHost);
        ASSERT_EQ(splitHost.shown.size(), 1u);
      }
      const Contents before = Snapshot(folder);
      RecordingHost host;
      host.stopAtDone = c.atBytes;
      host.onTurn = [&c](RecordingHost& h) { h.stop = h.stop || h.turns == c.atTurn; };
      const Fonctions::CopyOptions small{.kernelChunk = 50, .bufferSize = 50};
      if (join) {
        Fonctions::JoinPieces(EnginePath(folder / "a.001"), host, small);
      } else {
        Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host, small);
      }
      EXPECT_TRUE(host.shown.empty());
      EXPECT_TRUE(host.stop);
      EXPECT_EQ(Snapshot(folder), before);
    }
  }
}

// Windows lets no other program write to a file the engine reads (windows_test.cpp shows it).
#ifndef _WIN32
TEST(ReadFailure, SourceThatShrinksDuringTheSplit) {
  ScratchFolder folder;
  Fill(folder, {{"a.bin", kSource}, {"a.001", kOldSet + "old1"}, {"a.002", "old2"}});
  RecordingHost host;
  host.onTurn = [&folder](RecordingHost& h) {
    if (h.turns == 2) {
      fs::resize_file(folder / "a.bin", 2 * kKB);
    }
  };
  // One worker, so that pieces 3 to 5 are still to be read when the source shrinks.
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host, {.workers = 1});
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kUnreadableTitle), msg::Unreadable("a.bin")}}));
  EXPECT_EQ(ReadFile(folder / "a.001"), kOldSet + "old1");
  EXPECT_EQ(ReadFile(folder / "a.002"), "old2");
  EXPECT_FALSE(fs::exists(folder / "a.003"));
  EXPECT_TRUE(folder.Leftovers().empty());
}

// The same while several workers copy the pieces and hash them for the list, one at a time or
// several together: the pieces still to read when the source shrinks end the command, nothing is
// put in place and no list is written.
TEST(ReadFailure, SourceThatShrinksDuringASplitOnWorkers) {
  using Together = Fonctions::CopyOptions::PiecesTogether;
  for (const auto& [list, together] :
       {std::pair{Fonctions::ChecksumList::kLeaveOut, Together::kNever},
        std::pair{Fonctions::ChecksumList::kWrite, Together::kNever},
        std::pair{Fonctions::ChecksumList::kWrite, Together::kAlways}}) {
    SCOPED_TRACE(list == Fonctions::ChecksumList::kWrite ? "with the list" : "without a list");
    SCOPED_TRACE(together == Together::kAlways ? "pieces copied together" : "one at a time");
    ScratchFolder folder;
    Fill(folder,
         {{"a.bin", PatternBytes(300 * kKB, 4)}, {"a.001", kOldSet + "old1"}, {"a.002", "old2"}});
    RecordingHost host;
    // At its first turn the host has let at most one piece per worker begin.
    host.onTurn = [&folder](RecordingHost& h) {
      if (h.turns == 1) {
        fs::resize_file(folder / "a.bin", 2 * kKB);
      }
    };
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host,
                         {.workers = 4, .piecesTogether = together}, list);
    EXPECT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kUnreadableTitle), msg::Unreadable("a.bin")}}));
    EXPECT_EQ(ReadFile(folder / "a.001"), kOldSet + "old1");
    EXPECT_EQ(ReadFile(folder / "a.002"), "old2");
    EXPECT_FALSE(fs::exists(folder / "a.003"));
    EXPECT_FALSE(fs::exists(folder / "a.000"));
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// A file that another program puts under a new piece's name while the pieces are written, where
// the split found nothing, is never replaced: the split fails naming it, and every other name
// holds what it held before. Piece 1 is linked last, so that planting it undoes pieces 2 to 5.
TEST(WriteFailure, AFileThatAppearsUnderANewNameStaysAndNamesTheFailure) {
  struct PlantCase {
    const char* name;
    Contents earlier;   // besides the source
    const char* plant;  // put there at the host's first turn
    unsigned workers;
  };
  const Contents earlierSet = {{"a.001", kOldSet + "old1"}, {"a.002", "old2"}};
  const PlantCase cases[] = {
      {"a later piece, one worker", earlierSet, "a.004", 1},
      {"a later piece, four workers", earlierSet, "a.004", 4},
      {"piece 1 of a fresh set", {}, "a.001", 1},
      {"the last piece of a fresh set, four workers", {}, "a.005", 4},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    Fill(folder, c.earlier);
    WriteFile(folder / "a.bin", kSource);
    Contents expected = Snapshot(folder);
    expected[c.plant] = "planted";
    RecordingHost host;
    host.onTurn = [&](RecordingHost& h) {
      if (h.turns == 1) {
        WriteFile(folder / c.plant, "planted");
      }
    };
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host, {.workers = c.workers});
    EXPECT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kUnwritableTitle), msg::Unwritable(c.plant)}}));
    EXPECT_EQ(Snapshot(folder), expected);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

TEST(ReadFailure, PieceThatShrinksDuringTheJoin) {
  ScratchFolder folder;
  Fill(folder, {{"a.001", "bin  002" + kSource}, {"a.002", kSource}, {"a_Copie.bin", "old"}});
  RecordingHost host;
  host.onTurn = [&folder](RecordingHost& h) {
    if (h.turns == 2) {  // piece 2 is open and its length taken
      fs::resize_file(folder / "a.002", 10);
    }
  };
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown,
            (std::vector<Shown>{{std::string(msg::kUnreadableTitle), msg::Unreadable("a.002")}}));
  EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), "old");
  EXPECT_TRUE(folder.Leftovers().empty());
}

#endif

}  // namespace
}  // namespace morcelo_test

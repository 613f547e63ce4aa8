// Split and join on real files in a scratch folder, through both copy roads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "small_disk.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;
using Fonctions::CopyOptions;

constexpr std::uint64_t kKB = 1024;

const Shown kSplitDone{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)};
const Shown kJoinDone{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)};

// The kernel copy with its default chunks, and both roads with chunks small enough to cross
// many chunk boundaries inside one piece.
struct Road {
  const char* name;
  CopyOptions options;
};
void PrintTo(const Road& road, std::ostream* out) {
  *out << road.name;
}

const Road kRoads[] = {
    {"kernel", CopyOptions{}},
    {"kernel_tiny_chunks",
     CopyOptions{.kernelChunk = 333, .bufferSize = 64, .writeBackStep = 1000}},
    {"buffered_tiny_chunks",
     CopyOptions{.kernelChunk = 333, .bufferSize = 97, .useKernelCopy = false}},
    {"buffered", CopyOptions{.useKernelCopy = false}},
};

class SplitJoin : public ::testing::TestWithParam<Road> {
 protected:
  void Split(const std::string& name, std::int32_t sizeKB) {
    Fonctions::SplitFile(EnginePath(folder / name), sizeKB, host, GetParam().options);
  }
  void Join(const std::string& name) {
    Fonctions::JoinPieces(EnginePath(folder / name), host, GetParam().options);
  }
  ScratchFolder folder;
  RecordingHost host;
};

struct RoundTrip {
  const char* name;
  std::uint64_t length;  // of the source
  std::int32_t sizeKB;
  std::uint64_t count;
};

// P is the piece size.
const RoundTrip kRoundTrips[] = {
    {"one byte", 1, 1, 1},
    {"shorter than P", 700, 1, 1},
    {"exactly P", 3 * kKB, 3, 1},
    {"2P", 2 * 3 * kKB, 3, 2},
    {"2P + 1", 2 * 4 * kKB + 1, 4, 3},
    {"11P", 11 * 4 * kKB, 4, 11},
    {"more than 100 pieces", 123 * kKB + 5, 1, 124},
};

TEST_P(SplitJoin, PiecesHoldTheSourceAndJoinGivesItBack) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    ScratchFolder here;
    const std::string source = PatternBytes(c.length, static_cast<std::uint32_t>(c.length));
    WriteFile(here / "archive.zip", source);
    RecordingHost splitHost;
    Fonctions::SplitFile(EnginePath(here / "archive.zip"), c.sizeKB, splitHost, GetParam().options);
    ASSERT_EQ(splitHost.shown, std::vector<Shown>{kSplitDone});
    EXPECT_GE(splitHost.turns, static_cast<int>(c.count));
    EXPECT_FALSE(splitHost.progressWentBack);
    EXPECT_EQ(splitHost.lastDone, c.length);

    const std::uint64_t pieceSize = c.sizeKB * kKB;
    std::vector<std::string> expectedNames = {"archive.zip"};
    for (std::uint64_t n = 1; n <= c.count; ++n) {
      expectedNames.push_back("archive" + Fonctions::PieceSuffix(static_cast<int>(n)));
      const std::string piece = ReadFile(here / expectedNames.back());
      const std::uint64_t offset = (n - 1) * pieceSize;
      const std::uint64_t length = std::min(pieceSize, c.length - offset);
      const std::string header =
          n == 1 ? "zip  " + Fonctions::PieceSuffix(static_cast<int>(c.count)).substr(1) : "";
      ASSERT_EQ(piece, header + source.substr(offset, length)) << expectedNames.back();
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(here.Names(), expectedNames);

    RecordingHost joinHost;
    Fonctions::JoinPieces(EnginePath(here / "archive.001"), joinHost, GetParam().options);
    ASSERT_EQ(joinHost.shown, std::vector<Shown>{kJoinDone});
    EXPECT_GE(joinHost.turns, static_cast<int>(c.count));
    EXPECT_EQ(joinHost.lastDone, c.length);
    EXPECT_TRUE(ReadFile(here / "archive_Copie.zip") == source);
    EXPECT_TRUE(here.Leftovers().empty());
  }
}

#ifndef _WIN32
// On a file system that keeps its files in memory the split copies through its buffer and
// flushes nothing: its pieces are byte for byte those of the kernel copy, at each piece size of the
// benchmarks, for a source that ends one page and a byte into its third piece, on one worker and on
// four.
TEST(SplitInMemory, PiecesOfTheBufferAreThoseOfTheKernelCopy) {
  const SmallDisk disk(32 * kKB * kKB);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  for (const std::int32_t sizeKB : {300, 700, 1400, 2800}) {
    const std::uint64_t pieceSize = sizeKB * kKB;
    const std::string source =
        PatternBytes(2 * pieceSize + 4097, static_cast<std::uint32_t>(sizeKB));
    for (const bool buffer : {true, false}) {
      for (const unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(sizeKB) + " KB, " + (buffer ? "buffer" : "kernel copy") + ", " +
                     std::to_string(workers) + " workers");
        ScratchFolder here(disk.path());
        WriteFile(here / "a.bin", source);
        RecordingHost host;
        Fonctions::SplitFile(EnginePath(here / "a.bin"), sizeKB, host,
                             CopyOptions{.bufferInMemory = buffer, .workers = workers});
        ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
        // Nothing to flush there, and the progress still goes up to every byte.
        EXPECT_EQ(host.lastDone, source.size());
        EXPECT_FALSE(host.progressWentBack);
        EXPECT_TRUE(ReadFile(here / "a.001") == "bin  003" + source.substr(0, pieceSize));
        EXPECT_TRUE(ReadFile(here / "a.002") == source.substr(pieceSize, pieceSize));
        EXPECT_TRUE(ReadFile(here / "a.003") == source.substr(2 * pieceSize));
        EXPECT_EQ(here.Names(), (std::vector<std::string>{"a.001", "a.002", "a.003", "a.bin"}));
        EXPECT_TRUE(here.Leftovers().empty());
      }
    }
  }
}
#endif

TEST_P(SplitJoin, LongerFilesUnderTheNewNamesHoldExactlyTheNewData) {
  const std::string source = PatternBytes(5 * kKB + 3);
  WriteFile(folder / "data.bin", source);
  const std::string stale = PatternBytes(40 * kKB, 7);
  for (const char* name : {"data.001", "data.002", "data.003", "data.004", "data_Copie.bin"}) {
    WriteFile(folder / name, stale);
  }
  Split("data.bin", 2);
  Join("data.001");
  const Shown staleNote{
      "Message ...", " le fichier data.004 d'un découpage plus ancien est resté dans ce dossier"};
  ASSERT_EQ(host.shown, (std::vector<Shown>{kSplitDone, staleNote, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "data.001"), "bin  003" + source.substr(0, 2 * kKB));
  EXPECT_EQ(ReadFile(folder / "data.002"), source.substr(2 * kKB, 2 * kKB));
  EXPECT_EQ(ReadFile(folder / "data.003"), source.substr(4 * kKB));
  // Beyond the new count: neither read, nor changed, nor deleted.
  EXPECT_EQ(ReadFile(folder / "data.004"), stale);
  EXPECT_TRUE(ReadFile(folder / "data_Copie.bin") == source);
}

TEST_P(SplitJoin, JoinTakesTheHeaderCountAndNoPieceBeyondIt) {
  // A hand-made set with the lengths a split gives; piece 4, beyond the count, is not read.
  WriteFile(folder / "set.001", "txt  003ab");
  WriteFile(folder / "set.002", "cd");
  WriteFile(folder / "set.003", "e");
  WriteFile(folder / "set.004", "never");
  Join("set.001");
  ASSERT_EQ(host.shown, std::vector<Shown>{kJoinDone});
  EXPECT_EQ(ReadFile(folder / "set_Copie.txt"), "abcde");
}

// A count of 000 is damage or forgery: it must not turn a good earlier copy into an empty one.
TEST_P(SplitJoin, HeaderCountOfZeroIsRefusedAndTheEarlierCopyKept) {
  WriteFile(folder / "z.001", "bin  000data");
  const std::string earlier = PatternBytes(20000);
  WriteFile(folder / "z_Copie.bin", earlier);
  Join("z.001");
  ASSERT_EQ(
      host.shown,
      (std::vector<Shown>{{std::string(msg::kBadHeaderTitle), std::string(msg::kBadHeader)}}));
  EXPECT_EQ(ReadFile(folder / "z_Copie.bin"), earlier);
}

// The header and piece 1's data come from the same file: a selected "fz001" whose own header
// announces one piece joins the two pieces of f.001's set.
TEST_P(SplitJoin, HeaderAndDataOfPieceOneFromOneFile) {
  const std::string source = PatternBytes(10000);
  WriteFile(folder / "f.bin", source);
  Split("f.bin", 8);
  WriteFile(folder / "fz001", "bin  001");
  host.shown.clear();
  Join("fz001");
  ASSERT_EQ(host.shown, std::vector<Shown>{kJoinDone});
  EXPECT_TRUE(ReadFile(folder / "f_Copie.bin") == source);

  fs::remove(folder / "f.001");
  host.shown.clear();
  Join("fz001");
  EXPECT_EQ(
      host.shown,
      (std::vector<Shown>{{std::string(msg::kMissingPieceTitle), msg::MissingPiece("f.001")}}));
  EXPECT_TRUE(ReadFile(folder / "f_Copie.bin") == source);
}

TEST_P(SplitJoin, NameWithoutDotJoinsTheSetOfItsBaseName) {
  WriteFile(folder / "abc001", "zip  002");
  WriteFile(folder / "ab.001", "zip  002one-");
  WriteFile(folder / "ab.002", "two");
  Join("abc001");
  ASSERT_EQ(host.shown, std::vector<Shown>{kJoinDone});
  EXPECT_EQ(ReadFile(folder / "ab_Copie.zip"), "one-two");
}

TEST_P(SplitJoin, NonAsciiNamesAndExtensions) {
  const std::string source = PatternBytes(3 * kKB);
  WriteFile(folder / "résumé.été", source);
  Split("résumé.été", 2);
  ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
  // The header holds the field one byte per character.
  EXPECT_EQ(ReadFile(folder / "résumé.001").substr(0, 8), "\xE9t\xE9  002");
  Join("résumé.001");
  ASSERT_EQ(host.shown.back(), kJoinDone);
  EXPECT_TRUE(ReadFile(folder / "résumé_Copie.été") == source);
}

TEST_P(SplitJoin, SourcesThatDifferOnlyInTheFieldShareTheirPieceNames) {
  WriteFile(folder / "archive.zip", PatternBytes(3 * kKB, 1));
  const std::string rar = PatternBytes(1 * kKB, 2);
  WriteFile(folder / "archive.rar", rar);
  Split("archive.zip", 1);
  Split("archive.rar", 1);
  EXPECT_EQ(ReadFile(folder / "archive.001"), "rar  001" + rar);
  Join("archive.001");
  EXPECT_EQ(ReadFile(folder / "archive_Copie.rar"), rar);
}

TEST_P(SplitJoin, DoubledSeparatorBeforeTheName) {
  // The window joins a root folder, which already ends in a separator, to the name by another.
  const std::string source = PatternBytes(3 * kKB);
  WriteFile(folder / "root.dat", source);
  const std::string doubled =
      EnginePath(folder.path()) + Fonctions::kSeparator + Fonctions::kSeparator;
  Fonctions::SplitFile(doubled + "root.dat", 2, host, GetParam().options);
  Fonctions::JoinPieces(doubled + "root.001", host, GetParam().options);
  ASSERT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"root.001", "root.002", "root.dat", "root_Copie.dat"}));
  EXPECT_TRUE(ReadFile(folder / "root_Copie.dat") == source);
}

INSTANTIATE_TEST_SUITE_P(Roads, SplitJoin, ::testing::ValuesIn(kRoads),
                         [](const auto& road) { return std::string(road.param.name); });

#ifndef _WIN32
// The data of every piece, and of piece 1 after its header, are what GNU split cuts.
TEST(SplitJoinCrossCheck, PiecesMatchGnuSplit) {
  if (std::system("split --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU split is not installed";
  }
  ScratchFolder folder;
  const std::string source = PatternBytes(13 * kKB + 77, 99);
  WriteFile(folder / "big.iso", source);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "big.iso"), 2, host);
  ASSERT_EQ(host.shown, std::vector<Shown>{kSplitDone});
  const std::string command = "cd '" + folder.path().string() +
                              "' && split -b 2k -d -a 3 --numeric-suffixes=1 big.iso gnu.";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int n = 1; n <= 7; ++n) {
    const std::string suffix = Fonctions::PieceSuffix(n);
    const std::string ours = ReadFile(folder / ("big" + suffix));
    EXPECT_EQ(n == 1 ? ours.substr(8) : ours, ReadFile(folder / ("gnu" + suffix))) << suffix;
  }
  EXPECT_FALSE(fs::exists(folder / "gnu.008"));
  EXPECT_FALSE(fs::exists(folder / "big.008"));
}
#endif

}  // namespace
}  // namespace morcelo_test

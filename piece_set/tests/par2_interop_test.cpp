// Recovery files and Debian's par2, both ways: par2 verifies and repairs with ours.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/resource.h>

#include "fonctions.h"
#include "messages.h"
#include "naming.h"
#include "par2_creation.h"
#include "par2_test_support.h"
#include "pending_outputs.h"
#include "recording_host.h"

namespace morcelo_test {
namespace {

constexpr std::uint64_t kKB = 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

ShellRun Par2(const ScratchFolder& folder, const std::string& arguments) {
  return ShellIn(folder.path(), "par2 " + arguments + " 2>&1");
}

TEST(Par2Interop, ParVerifiesOurFiles) {
  struct Case {
    const char* name;
    std::uint64_t length;
    std::int32_t sizeKB;
    std::uint32_t count;
    std::size_t memory;
  };
  const Case cases[] = {
      {"one piece, one volume", 700, 1, 1, 32 << 20},
      {"a last piece of one byte", 5 * kKB + 1, 1, 2, 32 << 20},
      {"many pieces", 60 * kKB + 333, 1, 5, 32 << 20},
      {"volumes in several passes", 30 * kKB + 3, 1, 7, 2 * kKB},
      {"slices in stripes", 20 * kKB + 77, 4, 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const int pieces = SplitIntoPieces(folder, c.length, c.sizeKB);
    ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, c.count, c.memory));
    const ShellRun run = Par2(folder, "verify a.par2");
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

// Damage the volumes can mend, each kind alone and all together: par2 rebuilds the pieces byte
// for byte from our volumes alone, the index gone too.
TEST(Par2Interop, ParRepairsFromOurFiles) {
  struct Case {
    const char* name;
    std::uint32_t count;
    std::function<void(const ScratchFolder&)> damage;
    std::size_t memory = std::size_t{32} << 20;
  };
  const auto twoLost = [](const ScratchFolder& f) {
    fs::remove(f / "a.003");
    FlipBit(f / "a.009", 7);
  };
  const Case cases[] = {
      {"a piece deleted", 1, [](const ScratchFolder& f) { fs::remove(f / "a.004"); }},
      {"piece 1 flipped", 2, [](const ScratchFolder& f) { FlipBit(f / "a.001", 3); }},
      {"the last piece cut", 2, [](const ScratchFolder& f) { fs::resize_file(f / "a.012", 100); }},
      {"three pieces, three ways", 3,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.002");
         fs::resize_file(f / "a.007", 5);
         FlipBit(f / "a.011", 1000);
       }},
      {"the index lost too", 2,
       [](const ScratchFolder& f) {
         fs::remove(f / "a.par2");
         fs::remove(f / "a.005");
       }},
      {"volumes computed in several passes", 3, twoLost, 2 * kKB},
      {"slices computed in stripes", 2, twoLost, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const int pieces = SplitIntoPieces(folder, 11 * kKB + 321, 1);
    ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, c.count, c.memory));
    const Contents whole = PiecesOf(folder, pieces);
    c.damage(folder);
    const bool indexLost = !fs::exists(folder / "a.par2");
    const ShellRun run =
        Par2(folder, std::string("repair ") + (indexLost ? "a.vol000+01.par2" : "a.par2"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(PiecesOf(folder, pieces) == whole);
  }
}

// A split has its pieces' bytes in its source: recovery files read from there (each piece its
// header, if any, then its range of the source) are those of the pieces.
TEST(Par2Interop, InputsReadFromTheSourceGiveTheSameFiles) {
  namespace par2 = Fonctions::par2;
  ScratchFolder folder;
  const int pieces = SplitIntoPieces(folder, 11 * kKB + 321, 1);
  const std::string source = ReadFile(folder / "a.bin");
  const std::string header = ReadFile(folder / "a.001").substr(0, 8);
  std::vector<par2::Input> inputs;
  for (int n = 1; n <= pieces; ++n) {
    const std::string name = "a" + Fonctions::PieceSuffix(n);
    const std::string bytes = (n == 1 ? header : "") + source.substr((n - 1) * kKB, kKB);
    inputs.push_back(
        {name, "", bytes.size(), {}, [bytes](std::uint64_t at, char* into, std::size_t size) {
           if (at + size > bytes.size()) {
             return false;
           }
           bytes.copy(into, size, at);
           return true;
         }});
  }
  const std::string where = EnginePath(folder.path()) + "/";
  Fonctions::PendingOutputs outputs(where);
  ASSERT_FALSE(par2::WriteRecoveryFiles(
      inputs, inputs.front().length, 2, outputs, where, "a", [] { return true; }, 2 * kKB));
  std::string failed;
  ASSERT_TRUE(outputs.Commit(failed));
  const std::string index = ReadFile(folder / "a.par2");
  const std::string volume = ReadFile(folder / "a.vol001+01.par2");
  ScratchFolder again;
  SplitIntoPieces(again, 11 * kKB + 321, 1);
  ASSERT_TRUE(WriteRecoveryFilesOf(again, pieces, 2));
  EXPECT_TRUE(ReadFile(again / "a.par2") == index);
  EXPECT_TRUE(ReadFile(again / "a.vol001+01.par2") == volume);
  const ShellRun run = Par2(folder, "verify a.par2");
  EXPECT_EQ(run.status, 0) << run.output;
}

// The passes after the first read the inputs again: an input gone by then ends the command with
// its name, a stop asked then ends it too, and neither leaves a recovery file or a temporary.
TEST(Par2Interop, ALaterPassStopsAtAnInputGoneOrAStop) {
  namespace par2 = Fonctions::par2;
  namespace msg = Fonctions::messages;
  struct Case {
    const char* name;
    std::size_t memory;
    // What the n-th turn does (the first comes once the first pass is written); false stops.
    std::function<bool(const ScratchFolder&, int n)> turn;
    Fonctions::StepEnding expected;
  };
  const Case cases[] = {
      {"a piece gone, volumes in several passes", 2 * kKB,
       [](const ScratchFolder& f, int n) {
         if (n == 1) {
           fs::remove(f / "a.003");
         }
         return true;
       },
       Fonctions::Ending::Failed(msg::kUnreadableTitle, msg::Unreadable("a.003"))},
      {"a piece gone, slices in stripes", 320,
       [](const ScratchFolder& f, int n) {
         if (n == 1) {
           fs::remove(f / "a.009");
         }
         return true;
       },
       Fonctions::Ending::Failed(msg::kUnreadableTitle, msg::Unreadable("a.009"))},
      {"a stop as the second pass begins", 2 * kKB,
       [](const ScratchFolder&, int n) { return n < 2; }, Fonctions::Ending::Stopped()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const int pieces = SplitIntoPieces(folder, 11 * kKB + 321, 1);
    std::vector<par2::Input> inputs;
    for (int n = 1; n <= pieces; ++n) {
      const std::string name = "a" + Fonctions::PieceSuffix(n);
      inputs.push_back({name, EnginePath(folder / name), fs::file_size(folder / name), {}, {}});
    }
    const std::string where = EnginePath(folder.path()) + "/";
    int turns = 0;
    Fonctions::StepEnding ending;
    {
      Fonctions::PendingOutputs outputs(where);
      ending = par2::WriteRecoveryFiles(
          inputs, inputs.front().length, 3, outputs, where, "a",
          [&] { return c.turn(folder, ++turns); }, c.memory);
    }
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->kind, c.expected->kind);
    EXPECT_EQ(ending->title, c.expected->title);
    EXPECT_EQ(ending->text, c.expected->text);
    EXPECT_GE(turns, 2);
    EXPECT_FALSE(fs::exists(folder / "a.par2"));
    EXPECT_FALSE(fs::exists(folder / "a.vol000+01.par2"));
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// Slices far larger than the memory the recovery slices may take are computed a stripe at a
// time: memory stays bounded, and par2 repairs from them all the same.
TEST(Par2Interop, LargeSlicesKeepMemoryBounded) {
  ScratchFolder folder;
  constexpr std::uint64_t kMB = 1 << 20;
  // A sparse source with a little data here and there, so that the test itself stays small.
  WriteFile(folder / "a.bin", PatternBytes(kMB));
  fs::resize_file(folder / "a.bin", 150 * kMB + 5);
  for (const std::uint64_t at : {40 * kMB, 101 * kMB, 150 * kMB}) {
    std::fstream(folder / "a.bin", std::ios::in | std::ios::out | std::ios::binary)
        .seekp(static_cast<std::streamoff>(at))
        .write("data", 4);
  }
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 100 * 1024, host);
  const int pieces = 2;
  ASSERT_TRUE(WriteRecoveryFilesOf(folder, pieces, 1));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (!kSanitized) {  // AddressSanitizer's own memory would count too
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB at the peak";
  }
  const std::string second = ReadFile(folder / "a.002");
  FlipBit(folder / "a.002", 7 * kMB);
  const ShellRun run = Par2(folder, "repair a.par2");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(ReadFile(folder / "a.002") == second);
}

}  // namespace
}  // namespace morcelo_test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checksum_list.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

using Fonctions::ChecksumEntry;
using Fonctions::ChecksumListReading;
using Fonctions::FormatChecksumList;
using Fonctions::ReadChecksumList;
using Fonctions::Sha256Digest;

Sha256Digest DigestOf(const std::string& bytes) {
  Fonctions::Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return *sha.Final();
}

std::vector<std::string> NamesOf(const std::vector<ChecksumEntry>& entries) {
  std::vector<std::string> names;
  for (const ChecksumEntry& entry : entries) {
    names.push_back(entry.name);
  }
  return names;
}

TEST(ChecksumList, TextOfATwoPieceSet) {
  const std::vector<ChecksumEntry> entries = {{DigestOf("abc"), "film.001"},
                                              {DigestOf(""), "film.002"}};
  EXPECT_EQ(FormatChecksumList("film.mkv", entries),
            "# Morcelo : sommes de contrôle SHA-256 des morceaux de film.mkv\n"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  film.001\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  film.002\n");
}

// Names as a split makes them, odd ones included: each list reads back to its own entries, and
// never holds a carriage return or a line break inside a line.
TEST(ChecksumList, EveryListReadsBackToItsEntries) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> pieces;
    std::string expectedLine1;  // the escaped first entry line's name part
  };
  const Case cases[] = {
      {"plain", "a.bin", {"a.001", "a.002", "a.003"}, "  a.001"},
      {"blank and accents", "été 2024.mp4", {"été 2024.001"}, "  été 2024.001"},
      {"backslash", "a\\b.bin", {"a\\b.001", "a\\b.002"}, "  a\\\\b.001"},
      {"line break", "a\nb.bin", {"a\nb.001"}, "  a\\nb.001"},
      {"carriage return", "a\rb.bin", {"a\rb.001"}, "  a\\rb.001"},
      {"star first", "*x.bin", {"*x.001"}, "  *x.001"},
      {"leading blank", " x.bin", {" x.001"}, "   x.001"},
      {"hash sign", "#x.bin", {"#x.001"}, "  #x.001"},
      {"no piece", "x.bin", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChecksumEntry> entries;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      entries.push_back({DigestOf(std::string(i, 'x')), c.pieces[i]});
    }
    const std::string list = FormatChecksumList(c.source, entries);
    EXPECT_EQ(list.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1 + static_cast<long>(entries.size()));
    if (!entries.empty()) {
      const std::string line = list.substr(list.find('\n') + 1);
      EXPECT_NE(line.find(c.expectedLine1 + "\n"), std::string::npos) << line;
      EXPECT_EQ(line.front() == '\\', c.expectedLine1.find('\\') != std::string::npos);
    }
    const auto read = ReadChecksumList(list, NamesOf(entries));
    ASSERT_EQ(read.reading, ChecksumListReading::kThisSet);
    ASSERT_EQ(read.digests.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(read.digests[i], entries[i].digest);
    }
  }
}

TEST(ChecksumList, ALineBreakInTheSourceNameStaysInTheMarkerLine) {
  const std::string list = FormatChecksumList("a\nb\\c\r.bin", {});
  EXPECT_EQ(list, "# Morcelo : sommes de contrôle SHA-256 des morceaux de a\\nb\\\\c\\r.bin\n");
}

// What a list found beside a set says about that set.
TEST(ChecksumList, ReadingTellsOtherFilesAndOtherSetsFromThisSet) {
  const std::string hex1 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string hex2 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string marker = "# Morcelo : sommes de contrôle SHA-256 des morceaux de x.bin\n";
  const std::vector<std::string> names = {"x.001", "x.002"};
  struct Case {
    const char* name;
    std::string text;
    ChecksumListReading reading;
  };
  const Case cases[] = {
      {"good", marker + hex1 + "  x.001\n" + hex2 + "  x.002\n", ChecksumListReading::kThisSet},
      {"no final line break", marker + hex1 + "  x.001\n" + hex2 + "  x.002",
       ChecksumListReading::kThisSet},
      {"edited with CR LF", marker + hex1 + "  x.001\r\n" + hex2 + "  x.002\r\n",
       ChecksumListReading::kThisSet},
      {"upper case digits and binary mode",
       marker + hex1 + "  x.001\n" +
           "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934C"
           "A495991B7852B855 *x.002\n",
       ChecksumListReading::kThisSet},
      {"a comment", marker + hex1 + "  x.001\n# kept\n" + hex2 + "  x.002\n",
       ChecksumListReading::kThisSet},
      {"some other file", "hello\n", ChecksumListReading::kNotAList},
      {"sha256sum's own list", hex1 + "  x.001\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotAList},
      {"marker on the second line", "\n" + marker + hex1 + "  x.001\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotAList},
      {"marker with a byte order mark", "\xEF\xBB\xBF" + marker + hex1 + "  x.001\n",
       ChecksumListReading::kNotAList},
      {"empty file", "", ChecksumListReading::kNotAList},
      {"another source's marker is still a list",
       "# Morcelo : sommes de contrôle SHA-256 des morceaux de y.bin\n" + hex1 + "  x.001\n" +
           hex2 + "  x.002\n",
       ChecksumListReading::kThisSet},
      {"one piece too few", marker + hex1 + "  x.001\n", ChecksumListReading::kNotThisSet},
      {"one piece too many", marker + hex1 + "  x.001\n" + hex2 + "  x.002\n" + hex2 + "  x.003\n",
       ChecksumListReading::kNotThisSet},
      {"pieces swapped", marker + hex2 + "  x.002\n" + hex1 + "  x.001\n",
       ChecksumListReading::kNotThisSet},
      {"another base", marker + hex1 + "  y.001\n" + hex2 + "  y.002\n",
       ChecksumListReading::kNotThisSet},
      {"a short digest", marker + hex1.substr(1) + "  x.001\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotThisSet},
      {"a digit that is no hex", marker + "g" + hex1.substr(1) + "  x.001\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotThisSet},
      {"one blank only", marker + hex1 + " x.001\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotThisSet},
      {"an empty line", marker + hex1 + "  x.001\n\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotThisSet},
      {"an unknown escape", marker + "\\" + hex1 + "  x\\t001\n" + hex2 + "  x.002\n",
       ChecksumListReading::kNotThisSet},
      {"a name cut after its backslash", marker + hex1 + "  x.001\n\\" + hex2 + "  x.002\\\n",
       ChecksumListReading::kNotThisSet},
      {"no name", marker + hex1 + "  \n" + hex2 + "  x.002\n", ChecksumListReading::kNotThisSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ReadChecksumList(c.text, names);
    EXPECT_EQ(read.reading, c.reading);
    if (c.reading == ChecksumListReading::kThisSet) {
      ASSERT_EQ(read.digests.size(), 2u);
      EXPECT_EQ(Fonctions::HexOf(read.digests[0]), hex1);
      EXPECT_EQ(Fonctions::HexOf(read.digests[1]), hex2);
    } else {
      EXPECT_TRUE(read.digests.empty());
    }
  }
}

#ifndef _WIN32

// The list is for people too: the system's own sha256sum checks a set with it, odd names
// included, and names the piece that changed.
TEST(ChecksumList, Sha256sumChecksASetWithIt) {
  ScratchFolder folder;
  const std::vector<std::string> names = {"odd\\name.001", "odd\\name.002", "line\nbreak.003",
                                          "plain.004"};
  std::vector<ChecksumEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string bytes = PatternBytes(1000 + 300 * i, static_cast<std::uint32_t>(i + 3));
    WriteFile(folder / names[i], bytes);
    entries.push_back({DigestOf(bytes), names[i]});
  }
  WriteFile(folder / "odd\\name.000", FormatChecksumList("odd\\name.bin", entries));
  const morcelo_test::ShellRun good =
      morcelo_test::ShellIn(folder.path(), "sha256sum --strict -c 'odd\\name.000'");
  EXPECT_EQ(good.status, 0) << good.output;

  std::string changed = ReadFile(folder / "odd\\name.002");
  changed[777] ^= 0x01;
  WriteFile(folder / "odd\\name.002", changed);
  const morcelo_test::ShellRun bad =
      morcelo_test::ShellIn(folder.path(), "sha256sum -c 'odd\\name.000'");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find("odd\\name.002: FAILED"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("odd\\name.001: OK"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("plain.004: OK"), std::string::npos) << bad.output;
}
#endif

}  // namespace
}  // namespace morcelo_test

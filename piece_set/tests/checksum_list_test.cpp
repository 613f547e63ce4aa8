/*
 * Pins the text of a set's checksum list and the verdict that reading one gives. Entries go out
 * through FormatChecksumList and come back through ReadChecksumList, which is told the base name
 * and the piece count it should find; hand-written texts then cover the three verdicts. Except on
 * Windows, the sha256sum command judges the same text from outside, so that the format does not
 * rest on the engine's own reader alone. The tests share no state: each builds its entries afresh,
 * mostly with DigestOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checksum_list.h"
#include "naming.h"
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

TEST(ChecksumList, TextOfATwoPieceSet) {
  const std::vector<ChecksumEntry> entries = {{DigestOf("abc"), "film.001"},
                                              {DigestOf(""), "film.002"}};
  // The whole text is spelled out, so the lower-case digits, the two blanks, the order of the
  // entries and the line feed after the last one are all fixed.
  EXPECT_EQ(FormatChecksumList(entries),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  film.001\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  film.002\n");
}

// Names as a split makes them, odd ones included: each list reads back to its own entries, and
// never holds a carriage return or a line break inside a line.
TEST(ChecksumList, EveryListReadsBackToItsEntries) {
  struct Case {
    const char* name;
    std::string base;
    std::size_t count;
    // Begins with the two blanks that separate digest and name, so a name's own leading blank
    // makes three. The base a\b, written "a\\b" here, must come out with its backslash doubled.
    std::string expectedLine1;  // the escaped first entry line's name part
  };
  const Case cases[] = {
      {"plain", "a", 3, "  a.001"},
      {"blank and accents", "été 2024", 1, "  été 2024.001"},
      {"backslash", "a\\b", 2, "  a\\\\b.001"},
      {"line break", "a\nb", 1, "  a\\nb.001"},
      {"carriage return", "a\rb", 1, "  a\\rb.001"},
      {"star first", "*x", 1, "  *x.001"},
      {"leading blank", " x", 1, "   x.001"},
      {"hash sign", "#x", 2, "  #x.001"},
      {"no base name", "", 2, "  .001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChecksumEntry> entries;
    for (std::size_t i = 0; i < c.count; ++i) {
      // Piece i + 1 gets the digest of i letters x, so the digests within a list all differ and a
      // reader that mixed up two lines would fail the comparison below.
      entries.push_back({DigestOf(std::string(i, 'x')),
                         Fonctions::PieceName("", c.base, static_cast<int>(i + 1))});
    }
    const std::string list = FormatChecksumList(entries);
    EXPECT_EQ(list.find('\r'), std::string::npos);
    // One line feed per entry: for the base with a line break this holds only if the break inside
    // the name is written as a backslash and an n.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<long>(entries.size()));
    EXPECT_NE(list.find(c.expectedLine1 + "\n"), std::string::npos) << list;
    // An escaped name is announced by a backslash before the digest, as sha256sum does it. The
    // line for "a\\b" therefore starts with one, while the line for "*x" starts with its digest.
    EXPECT_EQ(list.front() == '\\', c.expectedLine1.find('\\') != std::string::npos);
    EXPECT_TRUE(Fonctions::IsChecksumList(list, c.base));
    const auto read = ReadChecksumList(list, c.base, c.count);
    // A failed ASSERT leaves the test here, before the loop below indexes digests that may not be
    // there.
    ASSERT_EQ(read.reading, ChecksumListReading::kThisSet);
    ASSERT_EQ(read.digests.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(read.digests[i], entries[i].digest);
    }
  }
}

// What a list found beside a set says about that set: a list as a split writes it now (plain
// lines), and as version 1.0.0 wrote it (a marker line first).
TEST(ChecksumList, ReadingTellsOtherFilesAndOtherSetsFromThisSet) {
  const std::string hex1 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string hex2 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string marker = "# Morcelo : sommes de contrôle SHA-256 des morceaux de x.bin\n";
  const std::string line1 = hex1 + "  x.001\n";
  const std::string line2 = hex2 + "  x.002\n";
  struct Case {
    const char* name;
    std::string text;
    // Without a marker, one line that does not fit the expected sequence x.001, x.002, ... makes
    // the text kNotAList; if all lines fit and only their number is wrong, it is kNotThisSet. With
    // the marker as the very first bytes, the text is a list whatever follows, so the same faults
    // give kNotThisSet, and a comment line is even skipped. The distinction matters to callers,
    // since a file that is not a list belongs to the user.
    ChecksumListReading reading;
  };
  const Case cases[] = {
      {"good", line1 + line2, ChecksumListReading::kThisSet},
      {"no final line break", line1 + hex2 + "  x.002", ChecksumListReading::kThisSet},
      {"edited with CR LF", hex1 + "  x.001\r\n" + hex2 + "  x.002\r\n",
       ChecksumListReading::kThisSet},
      {"upper case digits and binary mode",
       line1 + "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934C"
               "A495991B7852B855 *x.002\n",
       ChecksumListReading::kThisSet},
      {"one piece too few", line1, ChecksumListReading::kNotThisSet},
      {"one piece too many", line1 + line2 + hex2 + "  x.003\n", ChecksumListReading::kNotThisSet},
      {"some other file", "hello\n", ChecksumListReading::kNotAList},
      {"empty file", "", ChecksumListReading::kNotAList},
      {"a comment", line1 + "# kept\n" + line2, ChecksumListReading::kNotAList},
      {"an empty line", line1 + "\n" + line2, ChecksumListReading::kNotAList},
      {"pieces swapped", line2 + line1, ChecksumListReading::kNotAList},
      {"from the second piece on", line2 + hex1 + "  x.003\n", ChecksumListReading::kNotAList},
      {"another base", hex1 + "  y.001\n" + hex2 + "  y.002\n", ChecksumListReading::kNotAList},
      {"another file among the pieces", line1 + hex2 + "  notes.txt\n",
       ChecksumListReading::kNotAList},
      {"a short digest", hex1.substr(1) + "  x.001\n" + line2, ChecksumListReading::kNotAList},
      {"one blank only", hex1 + " x.001\n" + line2, ChecksumListReading::kNotAList},
      {"marker on the second line", "\n" + marker + line1 + line2, ChecksumListReading::kNotAList},
      {"marker with a byte order mark", "\xEF\xBB\xBF" + marker + line1,
       ChecksumListReading::kNotAList},

      {"1.0.0: good", marker + line1 + line2, ChecksumListReading::kThisSet},
      {"1.0.0: a comment", marker + line1 + "# kept\n" + line2, ChecksumListReading::kThisSet},
      {"1.0.0: another source's marker",
       "# Morcelo : sommes de contrôle SHA-256 des morceaux de y.bin\n" + line1 + line2,
       ChecksumListReading::kThisSet},
      {"1.0.0: one piece too few", marker + line1, ChecksumListReading::kNotThisSet},
      {"1.0.0: pieces swapped", marker + line2 + line1, ChecksumListReading::kNotThisSet},
      {"1.0.0: another base", marker + hex1 + "  y.001\n" + hex2 + "  y.002\n",
       ChecksumListReading::kNotThisSet},
      {"1.0.0: a digit that is no hex", marker + "g" + hex1.substr(1) + "  x.001\n" + line2,
       ChecksumListReading::kNotThisSet},
      {"1.0.0: an empty line", marker + line1 + "\n" + line2, ChecksumListReading::kNotThisSet},
      {"1.0.0: an unknown escape", marker + "\\" + hex1 + "  x\\t001\n" + line2,
       ChecksumListReading::kNotThisSet},
      {"1.0.0: a name cut after its backslash", marker + line1 + "\\" + hex2 + "  x.002\\\n",
       ChecksumListReading::kNotThisSet},
      {"1.0.0: no name", marker + hex1 + "  \n" + line2, ChecksumListReading::kNotThisSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base and count stay fixed at "x" and 2, so each verdict comes from the text alone: line1
    // by itself is one piece short, and an added x.003 is one too many.
    const auto read = ReadChecksumList(c.text, "x", 2);
    EXPECT_EQ(read.reading, c.reading);
    // IsChecksumList is not given a count, so it must also accept a list that describes other
    // pieces: kNotThisSet counts as a list here.
    EXPECT_EQ(Fonctions::IsChecksumList(c.text, "x"), c.reading != ChecksumListReading::kNotAList);
    if (c.reading == ChecksumListReading::kThisSet) {
      ASSERT_EQ(read.digests.size(), 2u);
      // Comparing through HexOf shows that digits given in upper case are read to the same bytes,
      // since HexOf's text is matched against lower-case digits.
      EXPECT_EQ(Fonctions::HexOf(read.digests[0]), hex1);
      EXPECT_EQ(Fonctions::HexOf(read.digests[1]), hex2);
    } else {
      // A refused text must not hand over the digests read before the bad line.
      EXPECT_TRUE(read.digests.empty());
    }
  }
}

#ifndef _WIN32

// The list is for people too: the system's own sha256sum checks a set with it, odd names
// included, and names the piece that changed.
TEST(ChecksumList, Sha256sumChecksASetWithIt) {
  ScratchFolder folder;
  // Two names hold a backslash and one a line break, so three lines need escaping; the fourth
  // shows that plain and escaped lines can stand in one list.
  const std::vector<std::string> names = {"odd\\name.001", "odd\\name.002", "line\nbreak.003",
                                          "plain.004"};
  std::vector<ChecksumEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Lengths are 1000, 1300, 1600 and 1900 bytes, with seeds 3 to 6.
    const std::string bytes = PatternBytes(1000 + 300 * i, static_cast<std::uint32_t>(i + 3));
    WriteFile(folder / names[i], bytes);
    entries.push_back({DigestOf(bytes), names[i]});
  }
  WriteFile(folder / "odd\\name.000", FormatChecksumList(entries));
  // The single quotes keep the shell from taking the backslash as an escape. With --strict, a
  // badly formed line makes the command fail too, instead of only drawing a warning.
  const morcelo_test::ShellRun good =
      morcelo_test::ShellIn(folder.path(), "sha256sum --strict -c 'odd\\name.000'");
  EXPECT_EQ(good.status, 0) << good.output;

  std::string changed = ReadFile(folder / "odd\\name.002");
  // Piece 2 has 1300 bytes, so index 777 lies inside it. The XOR flips one bit and keeps the
  // length, which leaves the checksum as the only way to notice.
  changed[777] ^= 0x01;
  WriteFile(folder / "odd\\name.002", changed);
  const morcelo_test::ShellRun bad =
      morcelo_test::ShellIn(folder.path(), "sha256sum -c 'odd\\name.000'");
  EXPECT_NE(bad.status, 0);
  // A nonzero status alone could come from a list that was not read at all; the output must blame
  // the changed piece and still pass its neighbours.
  EXPECT_NE(bad.output.find("odd\\name.002: FAILED"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("odd\\name.001: OK"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("plain.004: OK"), std::string::npos) << bad.output;
}
#endif

}  // namespace
}  // namespace morcelo_test

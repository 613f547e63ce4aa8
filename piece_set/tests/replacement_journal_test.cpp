/*
 * Checks the text form of a journal of replaced names, from both sides. FormatJournal's output
 * must come back from ParseJournal unchanged, and any shortened or altered text must give
 * std::nullopt, which differs from the empty list that a journal without names gives. The same
 * table of names feeds the round trip and the truncation test, while the refusals are written by
 * hand so that they do not depend on the formatter.
 */
#include <gtest/gtest.h>

#include "replacement_journal.h"

namespace Fonctions {
namespace {

// Covers a backup name present or empty, and a file number, a stamp or neither.
// 18446744073709551615 is the largest 64-bit value; the refusals below try the next one. Tabs and
// newlines in a name must be escaped, since they separate fields and lines.
const std::vector<ReplacedName> kNames = {
    {"data.001", ".morcelo-0123456789abcdef.bak", io::FileNumber{42}},
    {"data.000", ".morcelo-00000000000000ff.bak", std::nullopt},
    {"data.002", ".morcelo-fedcba9876543210.bak", io::FileNumber{18446744073709551615u, 5}},
    {"data.003", "", io::FileNumber{7, 18446744073709551615u}},
    {"odd\tname\nwith \r.004", "", io::FileNumber{8}},
    {"data.006", ".morcelo-0000000000000006.bak", std::nullopt,
     FileStamp{1433600, 1766613845123456789u}},
    {"data.007", "", std::nullopt, FileStamp{0, 18446744073709551615u}},
#ifndef _WIN32
    {"back\\slash.005", "", io::FileNumber{9}},  // an ordinary character off Windows
#endif
};

TEST(ReplacementJournal, ReadsBackWhatItWrote) {
  const std::string text = FormatJournal(kNames);
  EXPECT_EQ(ParseJournal(text), kNames);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(ParseJournal(FormatJournal({})), std::vector<ReplacedName>{});
}

TEST(ReplacementJournal, EveryTextCutShortIsKnownAsSuch) {
  const std::string text = FormatJournal(kNames);
  // Runs from the empty text to one lacking just its last newline, so even a complete "fin"
  // without it is refused.
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_EQ(ParseJournal(text.substr(0, length)), std::nullopt) << length;
  }
}

TEST(ReplacementJournal, RefusesWhatItDidNotWrite) {
  // Completes a line after its name with an empty backup and the number 1, so that the name alone
  // can cause the refusal.
  const std::string end = "\t\t1\nfin\n";
  const char* const texts[] = {
      "morcelo-journal 2\nfin\n",
      "fin\n",
      "morcelo-journal 1\na.001\nfin\n",                // a line without its fields
      "morcelo-journal 1\na.001\t\t1\t\nfin\n",         // one field too many
      "morcelo-journal 1\na.001\tnotes.txt\t1\nfin\n",  // a backup of the user's
      "morcelo-journal 1\na.001\t.morcelo-0123456789abcdef.tmp\t1\nfin\n",
      "morcelo-journal 1\na.001\t\t1x\nfin\n",  // an index that is no number
      "morcelo-journal 1\na.001\t\t-1\nfin\n",
      "morcelo-journal 1\na.001\t\t+1\nfin\n",
      "morcelo-journal 1\na.001\t\t18446744073709551616\nfin\n",  // beyond 64 bits
      "morcelo-journal 1\na.001\t\t1:\nfin\n",                    // a high half missing
      "morcelo-journal 1\na.001\t\t1:2:3\nfin\n",
      "morcelo-journal 1\na.001\t\t12@\nfin\n",  // a stamp without its time
      "morcelo-journal 1\na.001\t\t@12\nfin\n",
      "morcelo-journal 1\na.001\t\t1@2@3\nfin\n",
      "morcelo-journal 1\na.001\t\t1@-2\nfin\n",
      "morcelo-journal 1\na.001\t\t1:2@3\nfin\n",
      "morcelo-journal 1\na.001\t\t1@18446744073709551616\nfin\n",
      "morcelo-journal 1\na\\q001\t\t1\nfin\n",  // an escape it does not write
      "morcelo-journal 1\nfin\nextra\n",
  };
  for (const char* text : texts) {
    EXPECT_EQ(ParseJournal(text), std::nullopt) << text;
  }
  // Names that would leave the folder.
  for (const char* final : {"../a.001", "sub/a.001", "..", ".", ""}) {
    EXPECT_EQ(ParseJournal("morcelo-journal 1\n" + std::string(final) + end), std::nullopt)
        << final;
  }
#ifdef _WIN32
  // The literal puts two backslashes in the text. Only Windows takes a backslash as a separator;
  // elsewhere kNames expects such a name to be read back.
  EXPECT_EQ(ParseJournal("morcelo-journal 1\nsub\\\\a.001" + end), std::nullopt);
#endif
}

}  // namespace
}  // namespace Fonctions

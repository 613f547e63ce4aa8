/*
 * Checks that a name written to the journal or the checksum list has only that text's own
 * characters escaped and reads back unchanged, and that a backslash starting none of its escapes
 * yields no name.
 */
#include "escaped_names.h"

#include <gtest/gtest.h>

namespace Fonctions {
namespace {

TEST(EscapedNames, EachTextEscapesItsOwnCharactersAndReadsThemBack) {
  struct Case {
    const char* label;
    std::string name;
    std::string_view escapes;
    std::string text;
  };
  // The compiler undoes one level of backslashes first: "\\\\" is a name of two, and its text
  // holds four, a pair for each.
  const Case cases[] = {
      {"plain name", "film.001", kJournalEscapes, "film.001"},
      {"every escape in the journal", "a\tb\nc\rd\\e", kJournalEscapes, "a\\tb\\nc\\rd\\\\e"},
      {"a tab stays raw in the list", "a\tb\nc\rd\\e", kChecksumListEscapes, "a\tb\\nc\\rd\\\\e"},
      {"backslashes side by side", "\\\\", kChecksumListEscapes, "\\\\\\\\"},
      {"a name of UTF-8", "\xc3\xa9t\xc3\xa9\n.001", kJournalEscapes, "\xc3\xa9t\xc3\xa9\\n.001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedName(c.name, c.escapes), c.text) << c.label;
    EXPECT_EQ(UnescapedName(c.text, c.escapes), c.name) << c.label;
  }
}

TEST(EscapedNames, ABackslashThatBeginsNoneOfTheTextsEscapesIsRefused) {
  struct Case {
    const char* label;
    std::string text;
    std::string_view escapes;
  };
  // The set decides: backslash and t read as a tab in the journal, but the list keeps tabs raw and
  // so refuses them.
  const Case cases[] = {
      {"a backslash last", "name\\", kJournalEscapes},
      {"an unknown letter", "na\\me", kJournalEscapes},
      {"a tab's escape in the list", "a\\tb", kChecksumListEscapes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapedName(c.text, c.escapes), std::nullopt) << c.label;
  }
}

}  // namespace
}  // namespace Fonctions

// The help says what the manual page and the README say: the same commands, options, signals and
// exit statuses. A command, option or status added to one of them and not to the others fails
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "usage.h"

#ifndef MORCELO_MANUAL_PAGE
#error "MORCELO_MANUAL_PAGE names packaging/man/morcelo-cli.1.scd"
#endif
#ifndef MORCELO_README
#error "MORCELO_README names README.md"
#endif

namespace {

using Words = std::set<std::string>;

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";

std::string Contents(const char* path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The lines after the one that is exactly `heading`, up to the line that ends the section (an
// empty line in the help, the next "# " heading in the manual page).
std::string Section(const std::string& text, const std::string& heading, bool upToHeading) {
  std::string section;
  bool inside = false;
  for (const std::string& line : LinesOf(text)) {
    if (inside && (upToHeading ? line.starts_with("# ") : line.empty())) {
      break;
    }
    if (inside) {
      section += line + '\n';
    }
    inside = inside || line == heading;
  }
  EXPECT_TRUE(inside) << "no section " << heading;
  return section;
}

// The word between `before` and `after` at the start of each line that has one made of
// `allowed` characters alone: "  decouper FICHIER" gives "decouper" for "  " and " FICHIER".
Words LineHeads(const std::string& text, std::string_view before, std::string_view after,
                std::string_view allowed) {
  Words words;
  for (const std::string& line : LinesOf(text)) {
    const std::size_t end = line.find(after, before.size());
    if (!line.starts_with(before) || end == std::string::npos || end == before.size()) {
      continue;
    }
    const std::string word = line.substr(before.size(), end - before.size());
    if (word.find_first_not_of(allowed) == std::string::npos) {
      words.insert(word);
    }
  }
  return words;
}

// The forms an option's line of the help begins with: "  -t, --taille KO    taille ..." gives
// "-t" and "--taille"; the value's name in capitals is skipped, the first other word ends them.
Words HelpOptions(const std::string& section) {
  Words words;
  for (const std::string& line : LinesOf(section)) {
    std::istringstream tokens(line);
    for (std::string token; tokens >> token;) {
      if (token.ends_with(',')) {
        token.pop_back();
      }
      if (token.starts_with('-')) {
        words.insert(token);
      } else if (token.find_first_not_of(kCapitals) != std::string::npos) {
        break;
      }
    }
  }
  return words;
}

// The options a manual page's entry lines name in bold: "*-t* _KO_, *--taille=*_KO_" gives "-t"
// and "--taille". Lines indented by a tab are the entries' texts.
Words ManualPageOptions(const std::string& section) {
  Words words;
  for (const std::string& line : LinesOf(section)) {
    if (line.starts_with('\t')) {
      continue;
    }
    for (std::size_t at = line.find("*-"); at != std::string::npos; at = line.find("*-", at + 1)) {
      const std::size_t end = line.find_first_not_of(std::string("-").append(kLetters), at + 1);
      const std::size_t star = end < line.size() && line[end] == '=' ? end + 1 : end;
      if (star < line.size() && line[star] == '*') {
        words.insert(line.substr(at + 1, end - at - 1));
      }
    }
  }
  return words;
}

// Every signal's name in the text: SIGINT, SIGUSR1, ...
Words SignalsIn(const std::string& text) {
  Words words;
  for (std::size_t at = text.find("SIG"); at != std::string::npos; at = text.find("SIG", at + 1)) {
    const std::size_t end = text.find_first_not_of(std::string(kCapitals).append(kDigits), at);
    words.insert(text.substr(at, end - at));
  }
  return words;
}

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Every number in the text that stands as a word of its own (not the 1 of SIGUSR1).
Words NumbersIn(const std::string& text) {
  Words words;
  for (std::size_t at = text.find_first_of(kDigits); at != std::string::npos;
       at = text.find_first_of(kDigits, at)) {
    const std::size_t end = std::min(text.find_first_not_of(kDigits, at), text.size());
    if ((at == 0 || !IsWordCharacter(text[at - 1])) &&
        (end == text.size() || !IsWordCharacter(text[end]))) {
      words.insert(text.substr(at, end - at));
    }
    at = end;
  }
  return words;
}

const std::string& Help() {
  static const std::string help(morcelo_cli::HelpText());
  return help;
}

Words HelpCommands() {
  return LineHeads(Section(Help(), "Commandes :", false), "  ", " FICHIER", kLetters);
}

Words HelpStatuses() {
  return LineHeads(Section(Help(), "Codes de sortie :", false), "  ", " ", kDigits);
}

const std::string& ManualPage() {
  static const std::string page = Contents(MORCELO_MANUAL_PAGE);
  return page;
}

// The README's one sentence on the command line's statuses, from "Exit status:" to its full stop.
std::string ReadmeStatuses() {
  const std::string readme = Contents(MORCELO_README);
  const std::size_t begin = readme.find("Exit status:");
  EXPECT_NE(begin, std::string::npos);
  if (begin == std::string::npos) {
    return {};
  }
  return readme.substr(begin, readme.find('.', begin) - begin);
}

TEST(CliHelp, SaysWhatTheManualPageSays) {
  struct Row {
    const char* what;
    Words help;
    Words manualPage;
  };
  const Row rows[] = {
      {"commands", HelpCommands(),
       LineHeads(Section(ManualPage(), "# COMMANDES", true), "*", "* _FICHIER_", kLetters)},
      {"options", HelpOptions(Section(Help(), "Options :", false)),
       ManualPageOptions(Section(ManualPage(), "# OPTIONS", true))},
      {"signals", SignalsIn(Help()), SignalsIn(Section(ManualPage(), "# SIGNAUX", true))},
      {"exit statuses", HelpStatuses(),
       LineHeads(Section(ManualPage(), "# CODE DE RETOUR", true), "*", "*", kDigits)},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(row.help.empty()) << row.what;
    EXPECT_EQ(row.help, row.manualPage) << row.what;
  }
}

TEST(CliHelp, SaysWhatTheReadmeSays) {
  const std::string readme = Contents(MORCELO_README);
  for (const std::string& command : HelpCommands()) {
    EXPECT_NE(readme.find("morcelo-cli " + command + " "), std::string::npos) << command;
  }
  EXPECT_EQ(HelpStatuses(), NumbersIn(ReadmeStatuses()));
}

}  // namespace

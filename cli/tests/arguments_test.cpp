/*
 * Checks that ParseArguments and ParseSizeKB accept the command lines and sizes they should, and
 * refuse the others, a command line with a fitting reason. Three tables of rows each feed one
 * TEST_P, and a plain TEST loops over rows of its own. An empty usageError stands for success, so
 * accepted lines check it first and then the fields, while refused ones look for a piece of the
 * message in it. The size stays a text in the first function's result; the second one judges it.
 */
#include "arguments.h"

#include <gtest/gtest.h>

#include <ostream>

namespace morcelo_cli {
namespace {

struct WellFormed {
  // Becomes part of the test's name through the lambda that ends the table, so it may hold only
  // letters, digits and underscores and must differ from the other rows' names.
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::string file;
  std::string sizeText;
  bool quiet;
  std::string folder = "";
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failing row would be shown as raw bytes.
void PrintTo(const WellFormed& c, std::ostream* out) {
  *out << c.name;
}

class CliParseWellFormed : public testing::TestWithParam<WellFormed> {};

TEST(CliParse, RecoveryVolumesComeWithTheSplit) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t volumes;
  };
  // Without the option the count is 0, which cannot be typed: a malformed row below has
  // "--reparation 0" refused. Leading zeros do not count, so "0999" gives 999, the highest number
  // accepted. "--rep" is enough to name the option.
  for (const Case& c :
       {Case{{"decouper", "a.zip"}, 0}, Case{{"decouper", "--reparation", "3", "a.zip"}, 3},
        Case{{"--rep=38", "--controle", "decouper", "a.zip"}, 38},
        Case{{"decouper", "a.zip", "--reparation", "0999"}, 999}}) {
    const ParsedArguments parsed = ParseArguments(c.args);
    // Each row needs at least two words, since the failure message reads the second. ASSERT ends
    // the whole loop at the first refused row, so the rows after it are not tried.
    ASSERT_EQ(parsed.usageError, "") << c.args.at(1);
    EXPECT_EQ(parsed.arguments.action, Action::kSplit);
    EXPECT_EQ(parsed.arguments.recoveryVolumes, c.volumes);
    EXPECT_EQ(parsed.arguments.file, "a.zip");
  }
}

TEST_P(CliParseWellFormed, GivesTheActionItsFileAndSize) {
  const WellFormed& c = GetParam();
  const ParsedArguments parsed = ParseArguments(c.args);
  ASSERT_EQ(parsed.usageError, "");
  EXPECT_EQ(parsed.arguments.action, c.action);
  EXPECT_EQ(parsed.arguments.file, c.file);
  EXPECT_EQ(parsed.arguments.sizeText, c.sizeText);
  EXPECT_EQ(parsed.arguments.quiet, c.quiet);
  EXPECT_EQ(parsed.arguments.folder, c.folder);
}

// Sizes are texts here: "abc" comes through unchanged, and "1400" is expected wherever none is
// typed, even for joining and help. In a bundle such as "-qt700", the letter that takes a value
// takes the rest of the word, or the next word when nothing is left, as in "-qt 700". A long name
// may be cut short, down to "--t=700". After "--" a word is a file even with a dash, so "-t5 --
// -t700" gives the size 5 and the file "-t700". Help drops the file typed with it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliParseWellFormed,
    testing::Values(
        WellFormed{
            "split_default_size", {"decouper", "a.zip"}, Action::kSplit, "a.zip", "1400", false},
        WellFormed{
            "accented_command", {"découper", "a.zip"}, Action::kSplit, "a.zip", "1400", false},
        WellFormed{"size_after_file",
                   {"decouper", "a.zip", "--taille", "700"},
                   Action::kSplit,
                   "a.zip",
                   "700",
                   false},
        WellFormed{"size_joined",
                   {"--taille=300", "decouper", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "300",
                   false},
        WellFormed{"size_kept_as_typed",
                   {"decouper", "-t", "abc", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "abc",
                   false},
        WellFormed{"later_size_wins",
                   {"decouper", "-t", "1", "-t", "2", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "2",
                   false},
        WellFormed{"join_quiet", {"joindre", "-q", "a.001"}, Action::kJoin, "a.001", "1400", true},
        WellFormed{"dash_file_after_double_dash",
                   {"joindre", "--", "-x.001"},
                   Action::kJoin,
                   "-x.001",
                   "1400",
                   false},
        WellFormed{"lone_dash_is_a_file", {"joindre", "-"}, Action::kJoin, "-", "1400", false},
        WellFormed{
            "help_anywhere", {"joindre", "a.001", "--help"}, Action::kHelp, "", "1400", false},
        WellFormed{"version", {"--version"}, Action::kVersion, "", "1400", false},
        WellFormed{"repair", {"reparer", "-q", "a.001"}, Action::kRepair, "a.001", "1400", true},
        WellFormed{"repair_from_the_index",
                   {"réparer", "a.par2"},
                   Action::kRepair,
                   "a.par2",
                   "1400",
                   false},
        WellFormed{"size_stuck_to_its_letter",
                   {"decouper", "-t700", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "700",
                   false},
        WellFormed{"bundled_letters",
                   {"-qt700", "decouper", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "700",
                   true},
        WellFormed{"bundled_letters_value_apart",
                   {"decouper", "-qt", "700", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "700",
                   true},
        WellFormed{"long_prefix",
                   {"decouper", "--tai", "700", "a.zip"},
                   Action::kSplit,
                   "a.zip",
                   "700",
                   false},
        WellFormed{"long_prefix_joined",
                   {"decouper", "a.zip", "--t=700", "--qu"},
                   Action::kSplit,
                   "a.zip",
                   "700",
                   true},
        WellFormed{"options_end_at_double_dash",
                   {"decouper", "-t5", "--", "-t700"},
                   Action::kSplit,
                   "-t700",
                   "5",
                   false},
        WellFormed{"help_prefix", {"--he"}, Action::kHelp, "", "1400", false},
        WellFormed{"split_elsewhere",
                   {"decouper", "--dossier", "/media/cle", "film.mkv"},
                   Action::kSplit,
                   "film.mkv",
                   "1400",
                   false,
                   "/media/cle"},
        WellFormed{"join_elsewhere_bundled",
                   {"joindre", "-qd/media/cle", "film.001"},
                   Action::kJoin,
                   "film.001",
                   "1400",
                   true,
                   "/media/cle"}),
    [](const testing::TestParamInfo<WellFormed>& row) { return row.param.name; });

struct Malformed {
  const char* name;
  std::vector<std::string> args;
  // A part of the message, so that the wording around it may change. It must not be empty: an
  // empty text is found in any message, even the empty one of an accepted line.
  std::string reasonHas;
};
void PrintTo(const Malformed& c, std::ostream* out) {
  *out << c.name;
}

class CliParseMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(CliParseMalformed, SaysWhy) {
  const ParsedArguments parsed = ParseArguments(GetParam().args);
  EXPECT_NE(parsed.usageError.find(GetParam().reasonHas), std::string::npos)
      << '"' << parsed.usageError << '"';
}

// The message must name the faulty part alone: "-qx" is blamed on "-x", and "--size=5" on "--size"
// without its value. "--dossier=" with nothing behind it is refused just as "--dossier" at the end
// of the line. The count of volumes goes from 1 to 999, so 0, 1000 and "3x" get the same reason.
// An option that does not suit the command is refused by its long name: "-d" given to verifier is
// reported as "--dossier".
INSTANTIATE_TEST_SUITE_P(
    Lines, CliParseMalformed,
    testing::Values(
        Malformed{"empty", {}, "commande manquante"},
        Malformed{"only_options", {"-q"}, "commande manquante"},
        Malformed{"unknown_command", {"split", "a"}, "commande inconnue : split"},
        Malformed{"unknown_option", {"decouper", "-x", "a"}, "option inconnue : -x"},
        Malformed{"no_file", {"joindre"}, "fichier manquant"},
        Malformed{"size_last", {"decouper", "a", "--taille"}, "--taille attend"},
        Malformed{"two_files", {"joindre", "a.001", "b.001"}, "b.001"},
        Malformed{"join_with_size", {"joindre", "--taille=3", "a.001"}, "taille"},
        Malformed{"unknown_letter_in_a_bundle", {"decouper", "-qx", "a"}, "option inconnue : -x"},
        Malformed{"unknown_letter_before_known_ones",
                  {"--quiet", "decouper", "-xq", "a"},
                  "option inconnue : -x"},
        Malformed{"unknown_long_name", {"decouper", "--size=5", "a"}, "option inconnue : --size"},
        Malformed{"value_for_an_option_without_one",
                  {"--help=oui"},
                  "l'option --help ne prend pas de valeur"},
        Malformed{"letter_last", {"decouper", "a", "-qt"}, "l'option -t attend"},
        Malformed{"folder_last",
                  {"joindre", "a.001", "--dossier"},
                  "l'option --dossier attend un dossier"},
        Malformed{"empty_folder",
                  {"joindre", "a.001", "--dossier="},
                  "l'option --dossier attend un dossier"},
        Malformed{"check_with_folder",
                  {"verifier", "-d", "/tmp", "a.001"},
                  "verifier ne prend pas l'option --dossier"},
        Malformed{"repair_with_folder",
                  {"reparer", "--dossier=/tmp", "a.001"},
                  "reparer ne prend pas l'option --dossier"},
        Malformed{
            "repair_with_size", {"reparer", "-t5", "a.001"}, "reparer ne prend pas de taille"},
        Malformed{"repair_with_list",
                  {"reparer", "--controle", "a.001"},
                  "reparer ne prend pas l'option --controle"},
        Malformed{"repair_without_file", {"reparer"}, "fichier manquant"},
        Malformed{"no_volumes", {"decouper", "--reparation", "0", "a"}, "de 1 à 999"},
        Malformed{"too_many_volumes", {"decouper", "--reparation=1000", "a"}, "de 1 à 999"},
        Malformed{"volumes_not_a_number", {"decouper", "--reparation", "3x", "a"}, "de 1 à 999"},
        Malformed{"volumes_last", {"decouper", "a", "--reparation"}, "--reparation attend"},
        Malformed{"join_with_volumes",
                  {"joindre", "--reparation", "2", "a.001"},
                  "joindre ne prend pas l'option --reparation"}),
    [](const testing::TestParamInfo<Malformed>& row) { return row.param.name; });

struct SizeCase {
  const char* text;
  std::optional<std::int32_t> size;
};
// This table has no lambda for names, so its tests are numbered from 0; the text printed here
// tells which one failed.
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.text;
}

class CliSizeText : public testing::TestWithParam<SizeCase> {};

TEST_P(CliSizeText, IsAWholeNumberOfKilobytesInRange) {
  EXPECT_EQ(ParseSizeKB(GetParam().text), GetParam().size);
}

// The bounds are 1 and 2097151, tried on both sides; 2097152 times 1024 is already 2^31.
// 4294968696 is 2^32 + 1400, which would pass as 1400 if it were cut to 32 bits, and the twenty
// nines do not fit in 64 bits either. Leading zeros are accepted, but "000" is still 0. A sign, a
// space or a comma is refused even where the number itself would be in range.
INSTANTIATE_TEST_SUITE_P(
    Texts, CliSizeText,
    testing::Values(SizeCase{"1", 1}, SizeCase{"1400", 1400}, SizeCase{"2097151", 2097151},
                    SizeCase{"0002097151", 2097151}, SizeCase{"2097152", std::nullopt},
                    SizeCase{"0", std::nullopt}, SizeCase{"000", std::nullopt},
                    SizeCase{"", std::nullopt}, SizeCase{"-1", std::nullopt},
                    SizeCase{"+5", std::nullopt}, SizeCase{"1400 ", std::nullopt},
                    SizeCase{"1,5", std::nullopt}, SizeCase{"4294968696", std::nullopt},
                    SizeCase{"99999999999999999999", std::nullopt}));

}  // namespace
}  // namespace morcelo_cli

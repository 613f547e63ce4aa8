// The lines the command line draws: message lines and the progress bar.
#include <gtest/gtest.h>

#include "console_host.h"
#include "messages.h"
#include "progress_bar.h"

namespace morcelo_cli {
namespace {

namespace msg = Fonctions::messages;

struct MessageCase {
  std::string title;
  std::string text;
  std::string line;
};

class CliMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(CliMessage, IsTitleDashText) {
  EXPECT_EQ(MessageLine(GetParam().title, GetParam().text), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CliMessage,
    testing::Values(MessageCase{std::string(msg::kDoneTitle), std::string(msg::kSplitDone),
                                "Message ... — Découpage Terminé. Souriez ..."},
                    MessageCase{
                        std::string(msg::kBadSizeTitle), std::string(msg::kBadSize),
                        "Erreur : taille invalide — veuillez entrer une taille comprise entre 1 et "
                        "2097151 Ko"},
                    MessageCase{"Erreur : Mauvais fichier ... ", " veuillez",
                                "Erreur : Mauvais fichier ... — veuillez"},
                    MessageCase{"Titre", "   ", "Titre"}, MessageCase{"", "", ""}));

struct ProgressCase {
  std::uint64_t done;
  std::uint64_t total;
  double seconds;
  std::string line;
};

class CliProgressLine : public testing::TestWithParam<ProgressCase> {};

TEST_P(CliProgressLine, ShowsBytesPerCentAndRate) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(FormatProgress(c.done, c.total, c.seconds), c.line);
}

constexpr std::uint64_t kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Points, CliProgressLine,
    testing::Values(ProgressCase{0, 0, 0, "100 % [####################]  0,0 / 0,0 Kio"},
                    ProgressCase{0, 10 * kMiB, 0, "  0 % [....................]  0,0 / 10,0 Mio"},
                    ProgressCase{5 * kMiB, 10 * kMiB, 2,
                                 " 50 % [##########..........]  5,0 / 10,0 Mio  2,5 Mio/s"},
                    ProgressCase{1023, 1024, 1,
                                 " 99 % [###################.]  1,0 / 1,0 Kio  0,0 Mio/s"},
                    ProgressCase{3 * kMiB, 4096 * kMiB, 0.5,
                                 "  0 % [....................]  0,0 / 4,0 Gio  6,0 Mio/s"},
                    ProgressCase{12 * kMiB, 10 * kMiB, 1,
                                 "100 % [####################]  10,0 / 10,0 Mio  10,0 Mio/s"}));

}  // namespace
}  // namespace morcelo_cli

// The lines the command line draws: message lines and the progress bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "console_host.h"
#include "messages.h"
#include "progress_bar.h"

namespace morcelo_cli {
namespace {

namespace msg = Fonctions::messages;

struct MessageCase {
  std::string title;
  std::string text;
  // The expected line is spelled out here, so rewording a string in messages.h that a case uses
  // means changing the case too.
  std::string line;
};

// The fixture holds no state: it only ties the case type to the parameterized test, and each case
// runs and fails on its own.
class CliMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(CliMessage, IsTitleDashText) {
  EXPECT_EQ(MessageLine(GetParam().title, GetParam().text), GetParam().line);
}

// The dash stands only between two non-blank parts. Outer spaces are trimmed first, so the title
// ending in a space and " veuillez" still join with one space on each side of the dash, a text of
// three spaces leaves the title alone, and two empty parts give an empty line.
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
  // Time spent so far, from which the rate and the time left follow; at 0 neither is shown.
  double seconds;
  // Terminal width; the line may take at most one less than this.
  std::size_t columns;
  std::string line;
};

class CliProgressLine : public testing::TestWithParam<ProgressCase> {};

TEST_P(CliProgressLine, ShowsBytesPerCentRateAndTimeLeft) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(FormatProgress(c.done, c.total, c.seconds, c.columns), c.line);
}

// The 64-bit type matters: 4096 * kMiB is 2^32, which would not fit in 32 bits.
constexpr std::uint64_t kMiB = 1 << 20;

// The total picks the unit for both amounts, so 3 MiB of 4 GiB reads 0,0 / 4,0 Gio. Percentage and
// bar round down: 1023 of 1024 bytes stays at 99 % with 19 of 20 cells, though the amount rounds
// to 1,0. A zero total counts as complete, and done is capped at the total before the rate is
// computed. Time left appears at 2 s but not at 1.5 s; 900 MiB left after 100 MiB in 12 s is 108
// s, shown as 2 min. The full 5 of 10 MiB line takes 66 characters, so 60 columns leave 59 and the
// bar drops from 20 cells to 13.
INSTANTIATE_TEST_SUITE_P(
    Points, CliProgressLine,
    testing::Values(
        ProgressCase{0, 0, 0, 80, "100 % [####################]  0,0 / 0,0 Kio"},
        ProgressCase{0, 10 * kMiB, 0, 80, "  0 % [....................]  0,0 / 10,0 Mio"},
        ProgressCase{5 * kMiB, 10 * kMiB, 1.5, 80,
                     " 50 % [##########..........]  5,0 / 10,0 Mio  3,3 Mio/s"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 80,
                     " 50 % [##########..........]  5,0 / 10,0 Mio  2,5 Mio/s  reste 2 s"},
        ProgressCase{1023, 1024, 1, 80, " 99 % [###################.]  1,0 / 1,0 Kio  0,0 Mio/s"},
        ProgressCase{3 * kMiB, 4096 * kMiB, 0.5, 80,
                     "  0 % [....................]  0,0 / 4,0 Gio  6,0 Mio/s"},
        ProgressCase{12 * kMiB, 10 * kMiB, 1, 80,
                     "100 % [####################]  10,0 / 10,0 Mio  10,0 Mio/s"},
        ProgressCase{100 * kMiB, 1000 * kMiB, 12, 80,
                     " 10 % [##..................]  100,0 / 1000,0 Mio  8,3 Mio/s  reste 2 min"},
        ProgressCase{1 * kMiB, 1000 * kMiB, 2, 80,
                     "  0 % [....................]  1,0 / 1000,0 Mio  0,5 Mio/s  reste 33 min"},
        // A narrow terminal: the bar shrinks, then the bytes, the bar and the rate go.
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 60,
                     " 50 % [######.......]  5,0 / 10,0 Mio  2,5 Mio/s  reste 2 s"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 45, " 50 % [#####.....]  2,5 Mio/s  reste 2 s"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 40, " 50 %  2,5 Mio/s  reste 2 s"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 30, " 50 %  2,5 Mio/s  reste 2 s"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 20, " 50 %  reste 2 s"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 4, " 50"},
        ProgressCase{5 * kMiB, 10 * kMiB, 2, 0, ""}));

struct FlushCase {
  // Bytes that have reached the device; a value above the total shows as the total.
  std::uint64_t onDevice;
  std::uint64_t total;
  std::size_t columns;
  std::string line;
};

class CliFlushLine : public testing::TestWithParam<FlushCase> {};

// While the command waits for the device: the share there, and what the wait is, in place of the
// rate and the time left.
TEST_P(CliFlushLine, ShowsTheShareOnTheDevice) {
  const FlushCase& c = GetParam();
  EXPECT_EQ(FormatFlushProgress(c.onDevice, c.total, c.columns), c.line);
}

// Room is counted in bytes, and the accented letter takes two in UTF-8: the 60-column line is 58
// characters wide but 59 bytes long, the most allowed. The wait text outlasts the amounts and the
// bar, and goes at 20 columns.
INSTANTIATE_TEST_SUITE_P(
    Points, CliFlushLine,
    testing::Values(
        FlushCase{0, 10 * kMiB, 80,
                  "  0 % [....................]  0,0 / 10,0 Mio  écriture sur le disque"},
        FlushCase{5 * kMiB, 10 * kMiB, 80,
                  " 50 % [##########..........]  5,0 / 10,0 Mio  écriture sur le disque"},
        FlushCase{10 * kMiB, 10 * kMiB, 80,
                  "100 % [####################]  10,0 / 10,0 Mio  écriture sur le disque"},
        FlushCase{12 * kMiB, 10 * kMiB, 80,
                  "100 % [####################]  10,0 / 10,0 Mio  écriture sur le disque"},
        FlushCase{5 * kMiB, 10 * kMiB, 60,
                  " 50 % [#####.....]  5,0 / 10,0 Mio  écriture sur le disque"},
        FlushCase{5 * kMiB, 10 * kMiB, 45, " 50 % [#####.....]  écriture sur le disque"},
        FlushCase{5 * kMiB, 10 * kMiB, 40, " 50 %  écriture sur le disque"},
        FlushCase{5 * kMiB, 10 * kMiB, 20, " 50 %"}, FlushCase{5 * kMiB, 10 * kMiB, 4, " 50"}));

// Whatever the terminal's width and the state of the copy, the line never reaches the last
// column, where a terminal would wrap it onto a new line at every redraw.
TEST(CliProgressLine, NeverFillsTheLastColumn) {
  for (std::size_t columns = 0; columns <= 120; ++columns) {
    // The list needs a single tuple type, hence the explicit 64-bit zeros: plain 0 would deduce
    // int.
    for (const auto& [done, total, seconds] : {std::tuple{std::uint64_t{0}, std::uint64_t{0}, 0.0},
                                               std::tuple{999 * kMiB, 1999 * 1024 * kMiB, 3599.0},
                                               std::tuple{7 * kMiB, 10 * kMiB, 2.5}}) {
      for (const std::string& line : {FormatProgress(done, total, seconds, columns),
                                      FormatFlushProgress(done, total, columns)}) {
        // Widths 0 and 1 both demand an empty line, as max keeps the bound at 1. size() counts
        // bytes, never fewer than the characters drawn, so the check errs on the strict side.
        EXPECT_LT(line.size(), std::max<std::size_t>(columns, 1)) << columns << ": " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace morcelo_cli

// The names that Win32 reads as devices, as cut names or as streams, tried on every system.
#include <gtest/gtest.h>

#include <string_view>

#include "windows_names.h"

namespace {

TEST(Win32Names, DevicesTrailingDotsAndSpacesAndStreams) {
  const struct {
    std::string_view name;
    bool refused;
  } cases[] = {
      {"CON", true},
      {"con.zip", true},
      {"Nul.txt", true},
      {"CON .zip", true},
      {"aux  ", true},
      {"PRN.tar.gz", true},
      {"COM1.iso", true},
      {"com0", true},
      {"LPT9.001", true},
      {"COM\xC2\xB9.txt", true},  // COM with a superscript one
      {"lpt\xC2\xB3", true},
      {"x.zi.", true},
      {"x_Copie.zip ", true},
      {"archive.zip:Zone.Identifier", true},
      {"a:b", true},
      {"CONTRAT.pdf", false},
      {"CON_Copie.zip", false},
      {"COM10.iso", false},
      {"COM.iso", false},
      {"LPT\xC2\xB4.txt", false},  // an acute accent, no superscript
      {" CON.zip", false},
      {"nul_.txt", false},
      {"x.001", false},
      {".morcelo-lock", false},
      {"été.zip", false},
      {".", false},
      {"..", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fonctions::Win32RefusesName(c.name), c.refused) << c.name;
  }
}

}  // namespace

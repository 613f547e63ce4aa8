// The command line's own fixed lines, as literals: a character changed in any of them fails here.
#include <gtest/gtest.h>

#include <string>

#include "console_host.h"
#include "usage.h"

namespace {

TEST(CliTexts, EachLineAsTheUserReadsIt) {
  struct Row {
    const char* name;
    std::string shown;     // as the program makes it
    std::string expected;  // as the user reads it
  };
  const Row rows[] = {
      {"message line", morcelo_cli::MessageLine("Erreur : fichier vide", " ce fichier"),
       "Erreur : fichier vide — ce fichier"},
      {"usage line", std::string(morcelo_cli::UsageLine()),
       "Usage : morcelo-cli decouper [--taille KO] [--controle] [--reparation N] [--dossier "
       "DOSSIER] FICHIER | joindre [--dossier DOSSIER] FICHIER | verifier FICHIER | reparer "
       "FICHIER (morcelo-cli --help pour l'aide)"},
      {"output unwritable", std::string(morcelo_cli::kOutputUnwritable),
       "morcelo-cli : impossible d'écrire sur la sortie standard"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.shown, row.expected) << row.name;
  }
}

}  // namespace

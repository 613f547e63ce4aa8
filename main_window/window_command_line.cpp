/*
 * Answers the help and version options on standard output, the first one found deciding the text.
 * The result is an exit status, or nothing when no such option is present.
 */
#include "window_command_line.h"

#include <cstdio>
#include <string>

#ifndef MORCELO_VERSION
#define MORCELO_VERSION "?"
#endif

std::string_view WindowHelpText() {
  return R"(Usage : morcelo [FICHIER | DOSSIER]

Ouvre la fenêtre Morcelo !!, qui découpe un fichier en morceaux numérotés de
taille choisie et rejoint une telle série en un fichier identique octet pour
octet à l'original. FICHIER l'ouvre sur son dossier avec ce fichier choisi,
DOSSIER sur ce dossier. morcelo-cli fait de même depuis un terminal.

Options :
  -h, --help         affiche cette aide
      --version      affiche la version
  et les options communes des programmes Qt (-platform NOM, ...)

Codes de sortie :
  0    fenêtre fermée
  129  arrêté par la fermeture du terminal (SIGHUP)
  130  arrêté par Ctrl-C (SIGINT)
  143  arrêté par la fin de la session (SIGTERM)
)";
}

std::optional<int> AnswerWithoutWindow(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") {
      // Words after "--" are not options: with "-- --help" nothing is printed.
      break;
    }
    std::string text;
    if (word == "-h" || word == "--help") {
      text = WindowHelpText();
    } else if (word == "--version") {
      text = std::string("morcelo ") + MORCELO_VERSION + "\n";
    } else {
      // Other words are passed over, so "photo.zip --version" still prints the version.
      continue;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Output is buffered, so a failure such as a full disk may show only at the flush; both
    // results count.
    if (std::fflush(stdout) != 0 || !written) {
      std::fputs("morcelo : impossible d'écrire sur la sortie standard\n", stderr);
      return 1;
    }
    return 0;
  }
  return std::nullopt;
}

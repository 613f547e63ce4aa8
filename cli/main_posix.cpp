// morcelo-cli: splits a file into numbered pieces, or joins such a set, from a terminal.
#include <string>
#include <vector>

#include "run_cli.h"

// POSIX hands over the words as the bytes typed, which are UTF-8 here.
int main(int argc, char** argv) {
  return morcelo_cli::RunCli(std::vector<std::string>(argv + 1, argv + argc));
}

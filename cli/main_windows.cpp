// morcelo-cli: splits a file into numbered pieces, or joins such a set, from a console.
#include <string>
#include <vector>

#include "run_cli.h"
#include "wide_text.h"

// The words of the wide command line, as the C runtime splits them (-municode): a name outside
// the ANSI code page arrives whole, which the argv of main() would lose. Not CommandLineToArgvW:
// shell32 loads user32, and a process with user32 loaded gets no CTRL_LOGOFF_EVENT or
// CTRL_SHUTDOWN_EVENT in its console handler, so that logging off or shutting down would end it
// at once, its temporary files left behind.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(Fonctions::windows::Utf8FromUtf16(argv[i]));
  }
  return morcelo_cli::RunCli(args);
}

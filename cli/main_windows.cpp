// morcelo-cli: splits a file into numbered pieces, or joins such a set, from a console.
#include "windows_api.h"
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>
#include <vector>

#include "run_cli.h"
// The argv of main() holds the words in the ANSI code page, where a name outside it is lost; the
// wide command line holds them whole.
int main() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; words != nullptr && i < count; ++i) {
    args.push_back(Fonctions::windows::Utf8FromUtf16(words[i]));
  }
  ::LocalFree(words);
  return morcelo_cli::RunCli(args);
}

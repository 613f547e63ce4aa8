// The words of morcelo-cli's command line, each NUL-separated in the input. Whatever they are,
// the parse either gives one reason for refusing them, or a command whose file and size are words
// the user typed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "arguments.h"

namespace {

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

bool Typed(const std::vector<std::string>& words, const std::string& text) {
  return std::any_of(words.begin(), words.end(), [&text](const std::string& word) {
    return word == text || word == "--taille=" + text;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  const morcelo_cli::ParsedArguments parsed = morcelo_cli::ParseArguments(words);
  if (!parsed.usageError.empty()) {
    return 0;
  }
  const morcelo_cli::Arguments& arguments = parsed.arguments;
  switch (arguments.action) {
    case morcelo_cli::Action::kHelp:
    case morcelo_cli::Action::kVersion:
      break;
    case morcelo_cli::Action::kSplit:
      Require(arguments.sizeText == "1400" || Typed(words, arguments.sizeText));
      Require(!arguments.checksumList || Typed(words, "--controle"));
      Require(Typed(words, arguments.file));
      break;
    case morcelo_cli::Action::kJoin:
    case morcelo_cli::Action::kVerify:
      // No size and no list for a command that writes no pieces.
      Require(arguments.sizeText == "1400" && !arguments.checksumList);
      Require(Typed(words, arguments.file));
      break;
  }
  return 0;
}

// The words of morcelo-cli's command line, each NUL-separated in the input. Whatever they are,
// the parse either gives one reason for refusing them, or a command whose file, size and folder
// are words the user typed, or their ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"

namespace {

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

// Whether the text is a word the user typed, or the end of one ("-qt700", "--tai=700").
bool Typed(const std::vector<std::string>& words, const std::string& text) {
  return std::any_of(words.begin(), words.end(),
                     [&text](const std::string& word) { return word.ends_with(text); });
}

// Whether some word is a long option's name, or a prefix of it ("--contr").
bool TypedOption(const std::vector<std::string>& words, std::string_view name) {
  return std::any_of(words.begin(), words.end(), [name](const std::string& word) {
    return word.size() > 2 && name.starts_with(word);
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
      Require(!arguments.checksumList || TypedOption(words, "--controle"));
      Require(arguments.recoveryVolumes <= 999);
      Require(arguments.recoveryVolumes == 0 ||
              Typed(words, std::to_string(arguments.recoveryVolumes)));
      Require(Typed(words, arguments.file));
      Require(arguments.folder.empty() || Typed(words, arguments.folder));
      break;
    case morcelo_cli::Action::kJoin:
    case morcelo_cli::Action::kVerify:
    case morcelo_cli::Action::kRepair:
      // No size and no list for a command that writes no pieces.
      Require(arguments.sizeText == "1400" && !arguments.checksumList &&
              arguments.recoveryVolumes == 0);
      Require(Typed(words, arguments.file));
      Require(arguments.action == morcelo_cli::Action::kJoin || arguments.folder.empty());
      break;
  }
  return 0;
}

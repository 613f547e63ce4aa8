// The texts the command line prints about itself.
#pragma once

#include <string_view>

namespace morcelo_cli {

inline constexpr std::string_view kProgramName = "morcelo-cli";

// The full help, for --help.
std::string_view HelpText();
// The one line that follows a usage error on the error stream.
std::string_view UsageLine();

}  // namespace morcelo_cli

// The texts the command line prints about itself.
#pragma once

#include <string_view>

namespace morcelo_cli {

inline constexpr std::string_view kProgramName = "morcelo-cli";
// The error line of a completion message or help that could not be written out.
inline constexpr std::string_view kOutputUnwritable =
    "morcelo-cli : impossible d'écrire sur la sortie standard";

// The full help, for --help.
std::string_view HelpText();
// The one line that follows a usage error on the error stream.
std::string_view UsageLine();

}  // namespace morcelo_cli

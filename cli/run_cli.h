// The whole command line: parses the words, runs the command, tells the exit status.
#pragma once

#include <string>
#include <vector>

namespace morcelo_cli {

// args are the words after the program's name, as UTF-8. Returns the exit status: 0 done,
// 1 an error message, 2 a usage error, or the stop status of stop_signal.h.
int RunCli(const std::vector<std::string>& args);

}  // namespace morcelo_cli

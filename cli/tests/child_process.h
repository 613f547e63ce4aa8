// Runs the real morcelo-cli in a folder of its own and collects what it printed and how it ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace morcelo_cli_test {

namespace fs = std::filesystem;

struct Ended {
  int exitStatus = -1;  // -1 when a signal killed the process
  int killedBy = 0;     // that signal
  std::string out;      // what it wrote on its standard output
  std::string err;      // on its error stream, a file or the terminal
};

struct Launch {
  std::vector<std::string> args;  // after the program's name
  fs::path folder;                // its current folder
  bool errorOnTerminal = false;   // stderr on a pseudo-terminal instead of a file
  std::string outputPath;         // stdout to this file (e.g. /dev/full) instead of a capture
};

class ChildProcess {
 public:
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signalNumber);
  // Waits for the end (at most a minute, then kills it) and collects its output.
  Ended Wait();

 private:
  void DrainTerminal();

  pid_t pid_ = -1;
  int terminal_ = -1;                    // the pseudo-terminal's controlling side
  morcelo_test::ScratchFolder capture_;  // where the child's output streams go
  std::string terminalText_;
  bool ended_ = false;
};

// Runs to the end.
Ended RunToEnd(const Launch& launch);

}  // namespace morcelo_cli_test

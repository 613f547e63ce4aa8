// Runs the real morcelo-cli in a folder of its own and collects what it printed and how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace morcelo_cli_test {

namespace fs = std::filesystem;

struct Ended {
  int exitStatus = -1;    // -1 when a signal killed the process
  int killedBy = 0;       // that signal
  bool timedOut = false;  // still running at the deadline, so ended by Wait() itself
  std::string out;        // what it wrote on its standard output
  std::string err;        // on its error stream, a file or the terminal
};

struct Limit {
  int resource;  // RLIMIT_...
  rlim_t value;
};

struct Launch {
  std::vector<std::string> args;    // after the program's name
  fs::path folder;                  // its current folder
  bool errorOnTerminal = false;     // stderr on a pseudo-terminal instead of a file
  std::string outputPath;           // stdout to this file (e.g. /dev/full) instead of a capture
  bool outputToClosedPipe = false;  // stdout to a pipe whose reader is gone
  std::vector<int> ignoredSignals;  // ignored from the start, as nohup does; others default
  std::vector<Limit> limits;        // resource limits, as ulimit sets them
  // A program that runs morcelo-cli, given as its first words: the program's path and the words
  // before morcelo-cli's path (e.g. strace and its options).
  std::vector<std::string> wrapper;
};

// args run in folder.
Launch In(const morcelo_test::ScratchFolder& folder, std::vector<std::string> args);
Launch OnTerminal(Launch launch);

class ChildProcess {
 public:
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signalNumber);
  pid_t Pid() const { return pid_; }
  // Ctrl-S on its terminal: from now on its writes there wait.
  void SuspendTerminalOutput();
  // Waits for the end and collects its output. At the deadline it is sent SIGTERM, as by
  // timeout(1), and two seconds later SIGKILL; either way timedOut tells.
  Ended Wait(std::chrono::milliseconds deadline = std::chrono::minutes(1));

 private:
  void DrainTerminal();

  pid_t pid_ = -1;
  int terminal_ = -1;                    // the pseudo-terminal's controlling side
  int terminalSide_ = -1;                // the side the child writes to, kept to stop its output
  morcelo_test::ScratchFolder capture_;  // where the child's output streams go
  std::string terminalText_;
  bool ended_ = false;
};

// Whether the child is writing in the folder: a hidden temporary of its own is there, or it holds
// a file there without a name.
bool IsWritingIn(const ChildProcess& child, const morcelo_test::ScratchFolder& folder);
// Waits, up to 20 s, until it is.
bool WaitUntilWritingIn(const ChildProcess& child, const morcelo_test::ScratchFolder& folder);

// Whether strace can trace a child here (it needs ptrace, which some sandboxes refuse).
bool StraceCanTrace();
// The launch's wrapper that runs morcelo-cli under strace with these options (-e ...): its output
// goes nowhere, children are traced too.
std::vector<std::string> UnderStrace(std::vector<std::string> options);

// Runs to the end.
Ended RunToEnd(const Launch& launch);
Ended RunIn(const morcelo_test::ScratchFolder& folder, std::vector<std::string> args);

// The line morcelo-cli prints for a message.
std::string Line(std::string_view title, std::string_view text);

}  // namespace morcelo_cli_test

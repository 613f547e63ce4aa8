/*
 * Starts the program in a forked child, with streams, signals and limits set by a Launch, and
 * turns its end into an Ended. The constructor prepares everything that needs memory before it
 * forks, and the child then sets itself up and execs without returning. From then on the parent
 * polls: Wait() reads the terminal and asks for the child's end in turn, and stops it past the
 * deadline. Output sent to files is read only once the child has ended, while terminal text is
 * gathered as it comes. The free functions build launches, run them in one call, or watch a folder
 * until the child writes there.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "console_host.h"

#ifndef MORCELO_CLI_PATH
#error "MORCELO_CLI_PATH names the executable under test"
#endif

namespace morcelo_cli_test {

namespace {

// In the child, between fork and exec: only async-signal-safe calls, then _exit on failure.
[[noreturn]] void BecomeCli(const Launch& launch, const std::string& outPath,
                            const std::string& errPath, const char* terminalName, int pipeEnd,
                            std::vector<char*>& argv, std::vector<char*>& environment) {
  // Signals as a fresh shell hands them over, whatever the test runner ignores or blocks.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    // These two cannot be caught, ignored or reset.
    if (signalNumber != SIGKILL && signalNumber != SIGSTOP) {
      ::signal(signalNumber, SIG_DFL);
    }
  }
  // A blocked mask outlives exec, so one inherited from the runner would keep the test's signals
  // from the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int signalNumber : launch.ignoredSignals) {
    ::signal(signalNumber, SIG_IGN);
  }
  for (const Limit& limit : launch.limits) {
    // Soft and hard limits are equal, so the program cannot simply raise the soft one again.
    const rlimit value{limit.value, limit.value};
    if (::setrlimit(limit.resource, &value) != 0) {
      ::_exit(126);
    }
  }
  // The files are opened before chdir, so a relative outPath is resolved from the runner's folder,
  // not the launch's. The pipe's end is close-on-exec, but its dup2 copy on descriptor 1 is not
  // and survives exec.
  const int out =
      pipeEnd >= 0 ? pipeEnd : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = terminalName != nullptr
                      ? ::open(terminalName, O_RDWR | O_NOCTTY)
                      : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(err, 2) < 0 || ::chdir(launch.folder.c_str()) != 0) {
    ::_exit(126);
  }
  ::execve(argv[0], argv.data(), environment.data());
  ::_exit(127);
}

// The test's own environment; but a child under a tracer (strace) checks no leaks in a sanitized
// build: LeakSanitizer needs to trace the process itself, fails when it cannot, and the failure
// would take the place of the exit status under test.
std::vector<std::string> EnvironmentFor(const Launch& launch) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  // Options are separated by colons and a later one wins, so "ASAN_OPTIONS=detect_leaks=1" becomes
  // "ASAN_OPTIONS=detect_leaks=1:detect_leaks=0" and leaks go unchecked.
  if (!launch.wrapper.empty()) {
    const auto options =
        std::find_if(environment.begin(), environment.end(),
                     [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
    if (options == environment.end()) {
      environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    } else {
      *options += ":detect_leaks=0";
    }
  }
  return environment;
}

}  // namespace

// The folder must still exist when the child starts: if chdir fails, the child exits with 126.
Launch In(const morcelo_test::ScratchFolder& folder, std::vector<std::string> args) {
  Launch launch;
  launch.args = std::move(args);
  launch.folder = folder.path();
  return launch;
}

Launch OnTerminal(Launch launch) {
  launch.errorOnTerminal = true;
  return launch;
}

std::string Line(std::string_view title, std::string_view text) {
  return morcelo_cli::MessageLine(std::string(title), std::string(text)) + "\n";
}

ChildProcess::ChildProcess(const Launch& launch) {
  const std::string outPath =
      launch.outputPath.empty() ? (capture_ / "out").string() : launch.outputPath;
  const std::string errPath = (capture_ / "err").string();

  const char* terminalName = nullptr;
  // The terminal's other side can be opened only after grantpt and unlockpt. terminalName points
  // into ptsname's own storage, which the child reads after the fork.
  if (launch.errorOnTerminal) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0 ||
        (terminalName = ::ptsname(terminal_)) == nullptr ||
        (terminalSide_ = ::open(terminalName, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
  }
  int closedPipe[2] = {-1, -1};
  if (launch.outputToClosedPipe && ::pipe2(closedPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  // A wrapper {"/usr/bin/strace", "-f"} with args {"verifier", "x.001"} gives: strace -f, the
  // program's path, verifier x.001. argv points into these strings, so words must not change once
  // argv is filled.
  std::vector<std::string> words = launch.wrapper;
  words.push_back(MORCELO_CLI_PATH);
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> variables = EnvironmentFor(launch);
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    BecomeCli(launch, outPath, errPath, terminalName, closedPipe[1], argv, environment);
  }
  // The child's spare copies close at exec. With the parent's closed too, no reader is left and a
  // write raises SIGPIPE, or fails with EPIPE where that signal is ignored.
  if (launch.outputToClosedPipe) {
    ::close(closedPipe[0]);
    ::close(closedPipe[1]);
  }
}

// A test that leaves before Wait() has finished leaves neither a running child nor a zombie. After
// Wait() the pid is already reaped and may belong to another process, so it is not signalled.
ChildProcess::~ChildProcess() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) {
    ::close(terminal_);
  }
  if (terminalSide_ >= 0) {
    ::close(terminalSide_);
  }
}

void ChildProcess::Signal(int signalNumber) {
  ::kill(pid_, signalNumber);
}

void ChildProcess::SuspendTerminalOutput() {
  if (terminalSide_ < 0 || ::tcflow(terminalSide_, TCOOFF) != 0) {
    throw std::runtime_error("no terminal to stop");
  }
}

// The terminal holds only a few KiB: it is read while the child runs, or the child would block.
void ChildProcess::DrainTerminal() {
  if (terminal_ < 0) {
    return;
  }
  // A zero timeout makes poll return at once, so this takes what is there and never holds up
  // Wait().
  pollfd ready{terminal_, POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got <= 0) {
      return;
    }
    terminalText_.append(buffer, static_cast<std::size_t>(got));
  }
}

// With a deadline of 10 s, SIGTERM goes out once after 10 s, and SIGKILL on each pass after 12 s
// until the child is reaped. Only reaping ends the loop, so this is called once per child.
Ended ChildProcess::Wait(std::chrono::milliseconds deadline) {
  const auto terminateAt = std::chrono::steady_clock::now() + deadline;
  const auto killAt = terminateAt + std::chrono::seconds(2);
  bool timedOut = false;
  int status = 0;
  for (;;) {
    DrainTerminal();
    // WNOHANG gives 0 while the child runs. A child merely stopped by SIGSTOP is not reported
    // either, and its deadline keeps running.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now > terminateAt && !timedOut) {
      timedOut = true;
      ::kill(pid_, SIGTERM);
    }
    if (now > killAt) {
      ::kill(pid_, SIGKILL);
    }
    ::usleep(2000);
  }
  ended_ = true;
  // Takes what the child wrote between the last drain and its end.
  DrainTerminal();
  Ended ended;
  ended.timedOut = timedOut;
  if (WIFEXITED(status)) {
    ended.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ended.killedBy = WTERMSIG(status);
  }
  // With outputPath or a closed pipe, the child's output goes elsewhere and is not captured here.
  ended.out = morcelo_test::ReadFile(capture_ / "out");
  ended.err = terminal_ >= 0 ? terminalText_ : morcelo_test::ReadFile(capture_ / "err");
  return ended;
}

bool StraceCanTrace() {
  // The shell's status is also nonzero when strace is not installed, so that counts as unable to
  // trace.
  return std::system("strace -o /dev/null true > /dev/null 2>&1") == 0;
}

std::vector<std::string> UnderStrace(std::vector<std::string> options) {
  // A full path, since execve does not search PATH. The caller's options come last, just before
  // the program's path.
  std::vector<std::string> wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  return wrapper;
}

Ended RunToEnd(const Launch& launch) {
  return ChildProcess(launch).Wait();
}

Ended RunIn(const morcelo_test::ScratchFolder& folder, std::vector<std::string> args) {
  return RunToEnd(In(folder, std::move(args)));
}

bool IsWritingIn(const ChildProcess& child, const morcelo_test::ScratchFolder& folder) {
  return !folder.Leftovers().empty() ||
         !morcelo_test::UnnamedFilesIn(folder.path(), child.Pid()).empty();
}

// The child's own end is not watched: if it ends without leaving a file, this takes the full 20 s
// to return false.
bool WaitUntilWritingIn(const ChildProcess& child, const morcelo_test::ScratchFolder& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!IsWritingIn(child, folder)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace morcelo_cli_test

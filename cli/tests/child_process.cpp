#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#ifndef MORCELO_CLI_PATH
#error "MORCELO_CLI_PATH names the executable under test"
#endif

namespace morcelo_cli_test {

namespace {

// In the child, between fork and exec: only async-signal-safe calls, then _exit on failure.
[[noreturn]] void BecomeCli(const Launch& launch, const std::string& outPath,
                            const std::string& errPath, const char* terminalName,
                            std::vector<char*>& argv) {
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = terminalName != nullptr
                      ? ::open(terminalName, O_RDWR | O_NOCTTY)
                      : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(err, 2) < 0 || ::chdir(launch.folder.c_str()) != 0) {
    ::_exit(126);
  }
  ::execv(MORCELO_CLI_PATH, argv.data());
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
  const std::string outPath =
      launch.outputPath.empty() ? (capture_ / "out").string() : launch.outputPath;
  const std::string errPath = (capture_ / "err").string();

  const char* terminalName = nullptr;
  if (launch.errorOnTerminal) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0 ||
        (terminalName = ::ptsname(terminal_)) == nullptr) {
      throw std::runtime_error("no pseudo-terminal");
    }
  }
  std::string program = MORCELO_CLI_PATH;
  std::vector<std::string> words = launch.args;
  std::vector<char*> argv{program.data()};
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    BecomeCli(launch, outPath, errPath, terminalName, argv);
  }
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) {
    ::close(terminal_);
  }
}

void ChildProcess::Signal(int signalNumber) {
  ::kill(pid_, signalNumber);
}

// The terminal holds only a few KiB: it is read while the child runs, or the child would block.
void ChildProcess::DrainTerminal() {
  if (terminal_ < 0) {
    return;
  }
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

Ended ChildProcess::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  for (;;) {
    DrainTerminal();
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
    }
    ::usleep(2000);
  }
  ended_ = true;
  DrainTerminal();
  Ended ended;
  if (WIFEXITED(status)) {
    ended.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ended.killedBy = WTERMSIG(status);
  }
  ended.out = morcelo_test::ReadFile(capture_ / "out");
  ended.err = terminal_ >= 0 ? terminalText_ : morcelo_test::ReadFile(capture_ / "err");
  return ended;
}

Ended RunToEnd(const Launch& launch) {
  return ChildProcess(launch).Wait();
}

}  // namespace morcelo_cli_test

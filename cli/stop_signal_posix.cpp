#include <signal.h>

#include <csignal>

#include "stop_hook.h"
#include "stop_signal.h"

namespace morcelo_cli {

namespace {

// Every signal whose default action would end the program where it stands, its temporary files
// left behind: the terminal closed, Ctrl-C, the reader of a pipe gone, a termination request, and
// the two a program may give a meaning of its own (morcelo-cli gives them none). Not SIGQUIT,
// which asks for a core dump at once, and SIGKILL, which cannot be caught.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2};

volatile std::sig_atomic_t receivedSignal = 0;

void RecordStopSignal(int signalNumber) {
  if (receivedSignal == 0) {
    receivedSignal = signalNumber;
    Fonctions::io::StopRetryingInterruptedCalls();
  } else if (signalNumber != SIGPIPE) {
    // A second request: the default action ends the program as soon as this handler returns.
    // SIGPIPE requests nothing; it only tells that a write went to a closed pipe.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
  }
}

void InstallFor(int signalNumber) {
  struct sigaction action {};
  // A signal ignored when the program started stays ignored: nohup, or a shell starting a
  // background job, asks for exactly that.
  if (::sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
    return;
  }
  action = {};
  action.sa_handler = RecordStopSignal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART a call that blocks (a write to a terminal stopped by Ctrl-S or to a pipe
  // nobody reads) returns when the signal comes, and the command sees the request at its next
  // chunk.
  action.sa_flags = 0;
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallStopHandlers() {
  for (const int signalNumber : kStopSignals) {
    InstallFor(signalNumber);
  }
  // Past the file-size limit (ulimit -f) a write then fails and the command says so, instead of
  // the program ending with its temporary files left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

int StopExitStatus() {
  const int signalNumber = receivedSignal;
  return signalNumber == 0 ? 0 : 128 + signalNumber;
}

}  // namespace morcelo_cli

#include "end_signals.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <iterator>

#include "stop_hook.h"
#endif

namespace {

#ifndef _WIN32
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGTERM};

// Written by the signal handler: only async-signal-safe calls there.
volatile std::sig_atomic_t received = 0;
int wakeUp[2] = {-1, -1};
struct sigaction previous[std::size(kEndSignals)];

void OnEndSignal(int signalNumber) {
  if (received == 0) {
    received = signalNumber;
    Fonctions::io::StopRetryingInterruptedCalls();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
  } else {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
  }
}

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kEndSignals) {
    sigaddset(&set, signalNumber);
  }
  return set;
}
#endif

}  // namespace

void HoldEndSignals() {
#ifndef _WIN32
  const sigset_t set = EndSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
#ifndef _WIN32
  if (wakeUp[0] < 0 && ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  notifier_ = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Read);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    const int signalNumber = kEndSignals[i];
    // A signal ignored when the program started stays ignored: nohup asks for exactly that.
    if (::sigaction(signalNumber, nullptr, &previous[i]) == 0 &&
        previous[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call of the engine that waits (a file system that does not answer) returns,
    // and the command sees the stop at once.
    action.sa_flags = 0;
    ::sigaction(signalNumber, &action, nullptr);
  }
  const sigset_t set = EndSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

EndSignals::~EndSignals() {
#ifndef _WIN32
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    ::sigaction(kEndSignals[i], &previous[i], nullptr);
  }
  received = 0;
#endif
}

int EndSignals::Received() const {
#ifndef _WIN32
  return received;
#else
  return 0;
#endif
}

void EndSignals::Read() {
#ifndef _WIN32
  char byte = 0;
  while (::read(wakeUp[0], &byte, 1) > 0) {
  }
  emit SessionEnds();
#endif
}

#include <csignal>

#include "stop_signal.h"

namespace morcelo_cli {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

void RecordStopSignal(int signalNumber) {
  receivedSignal = signalNumber;
}

void InstallFor(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = RecordStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: a second signal gets the default action and ends the program even when the
  // engine is waiting for the device. SA_RESTART: the engine's system calls are not cut short.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallStopHandlers() {
  InstallFor(SIGINT);
  InstallFor(SIGTERM);
}

int StopExitStatus() {
  const int signalNumber = receivedSignal;
  return signalNumber == 0 ? 0 : 128 + signalNumber;
}

}  // namespace morcelo_cli

// Ctrl-C and Ctrl-Break, and the console being closed or the system shutting down, arrive as
// console control events on a thread of their own.
#include <windows.h>

#include <atomic>

#include "stop_events_windows.h"
#include "stop_signal.h"

namespace morcelo_cli {

namespace {

// The statuses a POSIX shell gives for SIGINT and SIGTERM, so that scripts read them alike.
constexpr int kInterrupted = 130;
constexpr int kTerminated = 143;

std::atomic<int> stopStatus{0};

BOOL WINAPI RecordStopEvent(DWORD event) {
  const int status = StopStatusOfConsoleEvent(event);
  if (status == 0) {
    return TRUE;  // handled, by going on: the system's own handler would end the program
  }
  int expected = 0;
  if (!stopStatus.compare_exchange_strong(expected, status)) {
    return FALSE;  // a second request: the system's own handler ends the program at once
  }
  if (status == kTerminated) {
    // The program ends as soon as this handler returns; waiting here lets the command stop at
    // its next chunk and remove its temporary files before the system's grace time runs out.
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

int StopStatusOfConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return kInterrupted;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kTerminated;
    default:
      return 0;
  }
}

void InstallStopHandlers() {
  ::SetConsoleCtrlHandler(RecordStopEvent, TRUE);
}

int StopExitStatus() {
  return stopStatus.load();
}

}  // namespace morcelo_cli

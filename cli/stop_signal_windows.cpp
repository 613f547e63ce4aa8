// Ctrl-C and Ctrl-Break, and the console being closed or the session ending, arrive as console
// control events on a thread of their own.
#include <windows.h>

#include <atomic>

#include "stop_signal.h"

namespace morcelo_cli {

namespace {

// The statuses a POSIX shell gives for SIGINT and SIGTERM, so that scripts read them alike.
constexpr int kInterrupted = 130;
constexpr int kTerminated = 143;

std::atomic<int> stopStatus{0};

BOOL WINAPI RecordStopEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  int expected = 0;
  if (!stopStatus.compare_exchange_strong(expected, interrupt ? kInterrupted : kTerminated)) {
    return FALSE;  // a second request: the system's own handler ends the program at once
  }
  if (!interrupt) {
    // The program ends as soon as this handler returns; waiting here lets the command stop at
    // its next chunk and remove its temporary files before the system's grace time runs out.
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallStopHandlers() {
  ::SetConsoleCtrlHandler(RecordStopEvent, TRUE);
}

int StopExitStatus() {
  return stopStatus.load();
}

}  // namespace morcelo_cli

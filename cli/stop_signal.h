// The user's request to stop a running command (Ctrl-C, the terminal closed, the system asking the
// program to end), turned into the engine's stop request.
#pragma once

namespace morcelo_cli {

// From now on the first stop request is only recorded, and a call it cuts short returns instead
// of waiting on; a second request ends the program at once.
void InstallStopHandlers();

// 0 while nobody asked to stop; otherwise the exit status that tells how the command was stopped:
// 128 and the signal's number, as a shell gives it (129 SIGHUP, 130 Ctrl-C, 141 SIGPIPE, 143
// SIGTERM).
int StopExitStatus();

}  // namespace morcelo_cli

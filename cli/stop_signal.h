// The user's request to stop a running command (Ctrl-C, or the system asking the program to end),
// turned into the engine's stop request.
#pragma once

namespace morcelo_cli {

// From now on the first stop request is only recorded; a second one ends the program at once.
void InstallStopHandlers();

// 0 while nobody asked to stop; otherwise the exit status that tells how the command was stopped
// (130 for Ctrl-C, 143 for a termination request).
int StopExitStatus();

}  // namespace morcelo_cli

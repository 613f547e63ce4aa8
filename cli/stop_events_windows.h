// Which console control events stop a command on Windows.
#pragma once

namespace morcelo_cli {

// The exit status that a console control event gives a stopped command (130 for Ctrl-C and
// Ctrl-Break, 143 for the console closed and the system shutting down, as a POSIX shell gives
// SIGINT and SIGTERM); 0 for an event that stops nothing. A log-off reaches only services, and
// for any user's log-off: a command that a scheduled task runs as a service goes on.
int StopStatusOfConsoleEvent(unsigned long event);

}  // namespace morcelo_cli

// How a program's stop handler makes a running command give up a call that waits.
#pragma once

namespace Fonctions::io {

#ifndef _WIN32
// A call that a signal cuts short is made again, until this is called (a program's stop handler
// calls it; it is async-signal-safe). From then on such a call fails with errc::interrupted, so
// that a call that may block for long (a file system that does not answer) cannot outlast the
// request to stop: errc::interrupted always means that a stop was asked for.
void StopRetryingInterruptedCalls();
#endif

}  // namespace Fonctions::io

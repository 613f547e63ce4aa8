// Threads that work for a command beside the one that gives its host its turns.
#pragma once

#include <functional>
#include <thread>

namespace Fonctions {

// More threads than this measured no faster on any machine, and each holds buffers.
inline constexpr unsigned kMostWorkers = 8;

// The processors this process may run on (a process pinned by taskset or by a job's affinity
// gets no more threads than it can run), at least 1.
unsigned AllowedProcessors();

// One per processor this process may run on, at most kMostWorkers.
unsigned DefaultWorkers();

// A thread running work, with every signal blocked but those a fault raises and the one of
// InterruptWorker: a stop signal sent to the process (Ctrl-C, SIGTERM, SIGUSR1...) reaches the
// thread that gives the host its turns, never a worker. Throws std::system_error when the system
// cannot start one.
std::thread StartWorkerThread(std::function<void()> work);

// Cuts short the call a worker waits in (a read from a file system that stopped answering), as a
// stop signal cuts short the calls of the thread it reaches: it then fails with EINTR. Nothing
// where the system has no such thing (Windows).
void InterruptWorker(std::thread& worker);

}  // namespace Fonctions

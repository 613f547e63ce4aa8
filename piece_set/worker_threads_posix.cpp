#include <pthread.h>

#include <algorithm>
#include <csignal>

#include "worker_threads.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace Fonctions {

namespace {

// Sent to a worker by InterruptWorker; Qt and the C library leave it alone.
int InterruptSignal() {
  return SIGRTMIN + 1;
}

void IgnoreInterrupt(int) {}

// A handler, so that the signal neither ends the process nor is discarded before it reaches the
// thread, and no SA_RESTART, so that the call it reaches fails with EINTR.
void InstallInterruptHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = IgnoreInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return ::sigaction(InterruptSignal(), &action, nullptr) == 0;
  }();
  (void)installed;
}

// The mask a thread inherits from the one that starts it: blocked while it starts.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) {
      sigdelset(&blocked, fault);
    }
    sigdelset(&blocked, InterruptSignal());
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

unsigned AllowedProcessors() {
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#endif
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? processors : 1;
}

unsigned DefaultWorkers() {
  return std::min(AllowedProcessors(), kMostWorkers);
}

std::thread StartWorkerThread(std::function<void()> work) {
  InstallInterruptHandler();
  const BlockedSignals inheritedByWorker;
  return std::thread(std::move(work));
}

void InterruptWorker(std::thread& worker) {
  if (worker.joinable()) {
    ::pthread_kill(worker.native_handle(), InterruptSignal());
  }
}

}  // namespace Fonctions

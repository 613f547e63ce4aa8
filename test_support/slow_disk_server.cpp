// A slow disk (slow_disk.h) served for other processes, such as a program run under Wine on a
// drive that names it. Prints the disk's folder on a line, then "flushing" whenever a flush
// begins to wait; serves until SIGTERM or SIGINT, and unmounts.
// Usage: slow_disk_server FLUSH_DELAY_MS
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "slow_disk.h"

int main(int argc, char** argv) {
  const long delay = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Before the disk's thread starts, so that the signals come to the wait below.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const morcelo_test::SlowDisk disk{std::chrono::milliseconds(delay)};
  if (!disk.Mounted()) {
    std::fprintf(stderr, "no FUSE disk can be mounted here\n");
    return 77;
  }
  std::printf("%s\n", disk.path().c_str());
  std::fflush(stdout);
  bool waiting = false;
  const timespec every{0, 2'000'000};
  while (sigtimedwait(&stop, nullptr, &every) < 0) {
    const bool now = disk.WaitingFlushes() > 0;
    if (now && !waiting) {
      std::printf("flushing\n");
      std::fflush(stdout);
    }
    waiting = now;
  }
  return 0;
}

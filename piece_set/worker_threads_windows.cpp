#include "windows_api.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "worker_threads.h"

namespace Fonctions {

unsigned AllowedProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? processors : 1;
}

unsigned DefaultWorkers() {
  return std::min(AllowedProcessors(), kMostWorkers);
}

// Console control events arrive on a thread of their own: nothing to block.
std::thread StartWorkerThread(std::function<void()> work) {
  return std::thread(std::move(work));
}

void InterruptWorker(std::thread&) {}

}  // namespace Fonctions

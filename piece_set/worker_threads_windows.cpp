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

unsigned DefaultWorkers(std::uint64_t bytes) {
  constexpr std::uint64_t kBytesPerWorker = std::uint64_t{1} << 20;
  const std::uint64_t worthIt =
      std::max<std::uint64_t>((bytes + kBytesPerWorker - 1) / kBytesPerWorker, 1);
  return static_cast<unsigned>(
      std::min<std::uint64_t>({AllowedProcessors(), kMostWorkers, worthIt}));
}

// Console control events arrive on a thread of their own: nothing to block.
std::thread StartWorkerThread(std::function<void()> work) {
  return std::thread(std::move(work));
}

void InterruptWorker(std::thread&) {}

}  // namespace Fonctions

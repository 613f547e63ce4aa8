#include "progress_on_device.h"

#include <algorithm>

namespace Fonctions {

void ProgressOnDevice::ShowProgress(std::uint64_t copied, std::uint64_t total) {
  const std::uint64_t onDevice = Shown(std::min(copied, watch_.OnDevice()), total);
  if (copied < total) {
    host_.ShowProgress(onDevice, total);
    return;
  }
  // Every byte is copied: the wait for the device begins, with what is there already. A host that
  // draws what it is told at once draws the wait, not a copy complete before it is.
  host_.ShowFlushProgress(onDevice, total);
  host_.ShowProgress(total, total);
}

void ProgressOnDevice::ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) {
  host_.ShowFlushProgress(Shown(std::max(onDevice, watch_.OnDevice()), total), total);
}

std::uint64_t ProgressOnDevice::Shown(std::uint64_t onDevice, std::uint64_t total) {
  shown_ = std::max(shown_, std::min(onDevice, total));
  return shown_;
}

}  // namespace Fonctions

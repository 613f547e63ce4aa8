// The progress a host is shown while a command writes: of the bytes copied, those the watch knows
// on the device, so that the time left is the device's; once the last byte is copied, all of
// them, and the wait for the device, whose share never goes back.
#pragma once

#include <cstdint>

#include "forwarding_host.h"
#include "write_back_watch.h"

namespace Fonctions {

class ProgressOnDevice final : public ForwardingHost {
 public:
  ProgressOnDevice(Host& host, const WriteBackWatch& watch) : ForwardingHost(host), watch_(watch) {}

  // copied: bytes copied so far.
  void ShowProgress(std::uint64_t copied, std::uint64_t total) override;
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override;

 private:
  std::uint64_t Shown(std::uint64_t onDevice, std::uint64_t total);

  const WriteBackWatch& watch_;
  std::uint64_t shown_ = 0;
};

}  // namespace Fonctions

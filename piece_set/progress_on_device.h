// The progress a host is shown while a command writes: of the bytes copied, those the watch knows
// on the device, so that the time left is the device's; once the last byte is copied, all of
// them, and the wait for the device, whose share never goes back.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "fonctions.h"
#include "write_back_watch.h"

namespace Fonctions {

class ProgressOnDevice final : public Host {
 public:
  ProgressOnDevice(Host& host, const WriteBackWatch& watch) : host_(host), watch_(watch) {}

  void DoEvents() override { host_.DoEvents(); }
  void ShowMessage(MessageKind kind, const std::string& sTitle, const std::string& sText) override {
    host_.ShowMessage(kind, sTitle, sText);
  }
  void ShowMessageWithCause(MessageKind kind, const std::string& sTitle, const std::string& sText,
                            const std::error_code& cause) override {
    host_.ShowMessageWithCause(kind, sTitle, sText, cause);
  }
  bool StopRequested() override { return host_.StopRequested(); }
  void ShowNotice(const std::string& sTitle, const std::string& sText) override {
    host_.ShowNotice(sTitle, sText);
  }
  // copied: bytes copied so far.
  void ShowProgress(std::uint64_t copied, std::uint64_t total) override;
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override;

 private:
  std::uint64_t Shown(std::uint64_t onDevice, std::uint64_t total);

  Host& host_;
  const WriteBackWatch& watch_;
  std::uint64_t shown_ = 0;
};

}  // namespace Fonctions

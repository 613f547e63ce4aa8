// A host that passes everything on to another: the base of those that change only the progress
// a command shows.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "fonctions.h"

namespace Fonctions {

// A derived class overrides the calls it changes; the others reach the wrapped host with their
// arguments as they came.
class ForwardingHost : public Host {
 public:
  // Only a reference is kept, so the wrapped host must outlive this one.
  explicit ForwardingHost(Host& host) : host_(host) {}

  void DoEvents() override { host_.DoEvents(); }
  void ShowMessage(MessageKind kind, const std::string& sTitle, const std::string& sText) override {
    host_.ShowMessage(kind, sTitle, sText);
  }
  // Forwarded as a call of its own, not through ShowMessage, so that the wrapped host still
  // receives the cause.
  void ShowMessageWithCause(MessageKind kind, const std::string& sTitle, const std::string& sText,
                            const std::error_code& cause) override {
    host_.ShowMessageWithCause(kind, sTitle, sText, cause);
  }
  bool StopRequested() override { return host_.StopRequested(); }
  void ShowNotice(const std::string& sTitle, const std::string& sText) override {
    host_.ShowNotice(sTitle, sText);
  }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override {
    host_.ShowProgress(done, total);
  }
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override {
    host_.ShowFlushProgress(onDevice, total);
  }

 protected:
  // Open to derived classes, so that an override can still pass a changed progress on.
  Host& host_;
};

}  // namespace Fonctions

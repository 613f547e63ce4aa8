// What the engine gets from the window while a command runs on its own thread: progress handed
// to the window's thread by a posted message, messages shown there by a sent one (so that the
// command waits until they are read), and the stop asked for when the window is closed. A
// command the system refused a thread runs on the window's: a message sent there is then shown
// at once, by a direct call.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "fonctions.h"
#include "win32_api.h"

namespace win32_window {

// Posted to the window when new progress is there to show.
inline constexpr UINT kProgressMessage = WM_APP + 1;
// Sent to the window with a ShownMessage* as lParam; returns once it is read.
inline constexpr UINT kShowMessage = WM_APP + 2;
// Posted to the window once the command has returned.
inline constexpr UINT kCommandDone = WM_APP + 3;

struct ShownMessage {
  std::string sTitle;
  std::string sText;
};

// The bytes done so far, written by the command and read by the window.
struct SharedProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{1};
  std::atomic<std::uint64_t> onDevice{0};
  // Set while a progress message waits in the window's queue, so that there is at most one.
  std::atomic<bool> posted{false};
};

class CommandHost final : public Fonctions::Host {
 public:
  CommandHost(HWND window, const std::atomic<bool>& stop, SharedProgress& progress)
      : window_(window), stop_(stop), progress_(progress) {}

  // The window's thread turns on its own.
  void DoEvents() override {}
  void ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                   const std::string& sText) override;
  bool StopRequested() override { return stop_; }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override;
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override;

 private:
  void Post();

  HWND window_;
  const std::atomic<bool>& stop_;
  SharedProgress& progress_;
};

}  // namespace win32_window

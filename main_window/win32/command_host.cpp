/*
 * Carries a running command's reports to the window: a message holds the command until it has been
 * shown, while progress only fills shared counters and wakes the window.
 */
#include "command_host.h"

namespace win32_window {

// Every message is the same information box, whatever its kind.
void CommandHost::ShowMessage(Fonctions::MessageKind, const std::string& sTitle,
                              const std::string& sText) {
  // May live on the stack, since SendMessageW returns after the window has handled it.
  ShownMessage message{sTitle, sText};
  SendMessageW(window_, kShowMessage, 0, reinterpret_cast<LPARAM>(&message));
}

void CommandHost::ShowProgress(std::uint64_t done, std::uint64_t total) {
  progress_.total = total;
  progress_.done = done;
  Post();
}

void CommandHost::ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) {
  progress_.total = total;
  progress_.done = total;
  progress_.onDevice = onDevice;
  Post();
}

void CommandHost::Post() {
  // Test and set in one step: while a wake-up waits, no second one is queued.
  if (!progress_.posted.exchange(true)) {
    PostMessageW(window_, kProgressMessage, 0, 0);
  }
}

}  // namespace win32_window

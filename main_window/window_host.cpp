#include "window_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

WindowHost::WindowHost(QWidget* window, progress_caption::Command command,
                       const ShowMessageFn& showMessage, const bool& stopRequested)
    : window_(window),
      showMessage_(showMessage),
      stopRequested_(stopRequested),
      pace_(command, progress_caption::Pace::Clock::now()) {}

void WindowHost::DoEvents() {
  QCoreApplication::processEvents();
}

// Every message is the same information box, whatever its kind.
void WindowHost::ShowMessage(Fonctions::MessageKind, const std::string& sTitle,
                             const std::string& sText) {
  window_->setWindowTitle(progress_caption::kIdle);
  showMessage_(window_, QString::fromStdString(sTitle), QString::fromStdString(sText));
}

void WindowHost::ShowProgress(std::uint64_t done, std::uint64_t total) {
  const std::optional<QString> caption =
      pace_.Next(done, total, progress_caption::Pace::Clock::now());
  if (!caption || *caption == window_->windowTitle()) {
    return;
  }
  window_->setWindowTitle(*caption);
  if (done >= total) {
    // The wait for the device gives the event loop no turn, and some window systems (Wayland)
    // take a new caption only from the event loop: hand it over now, not after the command.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

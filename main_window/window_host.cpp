#include "window_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

// The window's thread looks at the command at least this often: the caption keeps its pace
// (a quarter of a second) and a message shows at once.
constexpr std::chrono::milliseconds kLookEvery{50};

}  // namespace

WindowHost::WindowHost(QWidget* window, progress_caption::Command command,
                       ShowMessageFn showMessage)
    : window_(window),
      showMessage_(std::move(showMessage)),
      pace_(command, progress_caption::Pace::Clock::now()) {
  ticks_.setInterval(kLookEvery);
  connect(&ticks_, &QTimer::timeout, this, &WindowHost::Look);
}

void WindowHost::Run(const std::function<void(Fonctions::Host&)>& command) {
  std::thread worker;
  try {
    worker = std::thread([this, &command] {
      command(*this);
      {
        const std::lock_guard lock(mutex_);
        ended_ = true;
      }
      WakeUp();
    });
  } catch (const std::system_error&) {
    // The system refuses a thread (the user's limit of processes reached, no memory left): the
    // command runs here, the event loop turning only at its turns, and its messages are shown
    // as it asks for them.
    onWindowThread_ = true;
    command(*this);
    return;
  }
  ticks_.start();
  // Should anything below throw, the command is stopped and waited for before it goes on.
  struct JoinOnReturn {
    WindowHost* host;
    std::thread& worker;
    ~JoinOnReturn() {
      if (worker.joinable()) {
        host->RequestStop();
        worker.join();
      }
    }
  } join{this, worker};
  // Not a QEventLoop: the application's end (the window closed) would end it before the command.
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (ended_) {
        break;
      }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  worker.join();
  ticks_.stop();
}

void WindowHost::WakeUp() {
  QMetaObject::invokeMethod(this, &WindowHost::Look, Qt::QueuedConnection);
}

void WindowHost::Look() {
  // Once a message was shown, the caption stays as it was before it.
  if (!messageShown_ && total_ > 0) {
    const std::optional<QString> caption =
        pace_.Next(done_, total_, onDevice_, progress_caption::Pace::Clock::now());
    if (caption && *caption != window_->windowTitle()) {
      window_->setWindowTitle(*caption);
    }
  }
  std::optional<Message> message;
  {
    const std::lock_guard lock(mutex_);
    if (showing_ || holding_ || !waiting_) {
      return;
    }
    message = waiting_;
  }
  Show(*message);
  const std::lock_guard lock(mutex_);
  waiting_.reset();
  answered_.notify_all();
}

void WindowHost::Show(const Message& message) {
  if (stop_) {
    return;
  }
  showing_ = true;
  messageShown_ = true;
  window_->setWindowTitle(progress_caption::kIdle);
  showMessage_(window_, message.title, message.text);
  showing_ = false;
}

void WindowHost::DoEvents() {
  if (turn_) {
    turn_();
  }
  if (onWindowThread_) {
    // Nobody else turns the event loop while the command runs here.
    Look();
    QCoreApplication::processEvents();
  }
}

// Every message is the same information box, whatever its kind; a stopped command shows none.
void WindowHost::ShowMessage(Fonctions::MessageKind, const std::string& sTitle,
                             const std::string& sText) {
  if (onWindowThread_) {
    // The window's thread is this one: waiting for it to show the message would never end.
    Show(Message{QString::fromStdString(sTitle), QString::fromStdString(sText)});
    return;
  }
  std::unique_lock lock(mutex_);
  waiting_ = Message{QString::fromStdString(sTitle), QString::fromStdString(sText)};
  WakeUp();
  answered_.wait(lock, [this] { return !waiting_ || stop_; });
  waiting_.reset();
}

void WindowHost::RequestStop() {
  stop_ = true;
  const std::lock_guard lock(mutex_);
  answered_.notify_all();
}

void WindowHost::ShowProgress(std::uint64_t done, std::uint64_t total) {
  total_ = total;
  done_ = done;
}

void WindowHost::ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) {
  total_ = total;
  onDevice_ = onDevice;
}

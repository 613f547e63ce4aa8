// A command of the window, run on a thread of its own so that the window's thread never waits
// on the disk: the caller waits for it with the event loop turning, the caption follows its
// progress, its messages are shown by the window's thread while the command waits for them to
// close, and a stop asked for reaches it at its next look. When the system refuses that thread,
// the command runs on the window's thread, which then turns the event loop only at the command's
// turns.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "fonctions.h"
#include "message_boxes.h"
#include "progress_caption.h"

class QWidget;

class WindowHost final : public QObject, public Fonctions::Host {
  Q_OBJECT

 public:
  WindowHost(QWidget* window, progress_caption::Command command, ShowMessageFn showMessage);

  // Runs the command and returns once it has ended and its last message was closed.
  void Run(const std::function<void(Fonctions::Host&)>& command);
  // The command stops at its next look, and no message of its is shown any more.
  void RequestStop();
  // While held (the question on closing is open), a message waits to be shown.
  void HoldMessages(bool hold) { holding_ = hold; }
  // Runs on the command's thread at each of its turns (tests slow a small command so).
  void SetTurn(std::function<void()> turn) { turn_ = std::move(turn); }

  // The command's side.
  void DoEvents() override;
  void ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                   const std::string& sText) override;
  bool StopRequested() override { return stop_; }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override;
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override;

 private:
  struct Message {
    QString title;
    QString text;
  };
  // From the window's thread: the caption, and a message that waits.
  void Look();
  // On the window's thread: the message, unless the command was asked to stop.
  void Show(const Message& message);
  void WakeUp();

  QWidget* window_;
  ShowMessageFn showMessage_;
  progress_caption::Pace pace_;
  QTimer ticks_;
  std::function<void()> turn_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> onDevice_{0};
  bool holding_ = false;
  bool showing_ = false;
  bool messageShown_ = false;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Message> waiting_;  // a message the command waits on
  bool ended_ = false;
  // Set when the system refused the command a thread of its own: it runs on the window's.
  bool onWindowThread_ = false;
};

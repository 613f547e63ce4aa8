// What the engine gets from the window: a turn of the event loop, the window's message boxes,
// the progress shown in the caption, and the stop asked for when the window is closed during a
// command.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "fonctions.h"
#include "message_boxes.h"
#include "progress_caption.h"

class QWidget;

class WindowHost final : public Fonctions::Host {
 public:
  WindowHost(QWidget* window, progress_caption::Command command, const ShowMessageFn& showMessage,
             const bool& stopRequested);

  void DoEvents() override;
  void ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                   const std::string& sText) override;
  bool StopRequested() override { return stopRequested_; }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override;
  // The command was held that long, so that the time left is reckoned without it.
  void Paused(progress_caption::Pace::Clock::duration paused) { pace_.Pause(paused); }

 private:
  QWidget* window_;
  const ShowMessageFn& showMessage_;
  const bool& stopRequested_;
  progress_caption::Pace pace_;
};

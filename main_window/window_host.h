// What the engine gets from the window: a turn of the event loop, the window's message boxes,
// and the stop asked for when the window is closed during a command.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "fonctions.h"

class QWidget;

// Shows one message to the user and returns once it is read. The window's own is a modal
// information box; tests pass one that records the message instead.
using ShowMessageFn =
    std::function<void(QWidget* parent, const QString& sTitle, const QString& sText)>;

// A modal message box with the information icon and one OK button.
void ShowInformationBox(QWidget* parent, const QString& sTitle, const QString& sText);

class WindowHost final : public Fonctions::Host {
 public:
  WindowHost(QWidget* window, const ShowMessageFn& showMessage, const bool& stopRequested)
      : window_(window), showMessage_(showMessage), stopRequested_(stopRequested) {}

  void DoEvents() override;
  void ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                   const std::string& sText) override;
  bool StopRequested() override { return stopRequested_; }

 private:
  QWidget* window_;
  const ShowMessageFn& showMessage_;
  const bool& stopRequested_;
};

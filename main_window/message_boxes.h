// The window's modal boxes, each behind a function type so that tests record and answer them
// instead of a person.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Shows one message to the user and returns once it is read. The window's own is a modal
// information box; tests pass one that records the message instead.
using ShowMessageFn =
    std::function<void(QWidget* parent, const QString& sTitle, const QString& sText)>;

// A modal information box with one OK button.
void ShowInformationBox(QWidget* parent, const QString& sTitle, const QString& sText);

// Asks whether to stop the running command; true for "Oui".
using AskStopFn = std::function<bool(QWidget* parent)>;

// The modal question asked when the window is closed during a command: "Oui" and "Non", "Non"
// the default and the Escape button.
bool AskStopQuestion(QWidget* parent);

// The window's modal boxes, each behind a function type so that tests record and answer them
// instead of a person.
#pragma once

#include <functional>
#include <string>

#include "win32_api.h"

namespace win32_window {

// Shows one message to the user and returns once it is read.
using ShowMessageFn =
    std::function<void(HWND owner, const std::wstring& sTitle, const std::wstring& sText)>;

// A modal information box with one OK button.
void ShowInformationBox(HWND owner, const std::wstring& sTitle, const std::wstring& sText);

// Asks whether to stop the running command; true for "Oui".
using AskStopFn = std::function<bool(HWND owner)>;

// The modal question asked when the window is closed during a command: question icon, "Oui" and
// "Non", "Non" the default and the Escape button.
bool AskStopQuestion(HWND owner);

}  // namespace win32_window

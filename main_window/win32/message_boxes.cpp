#include "message_boxes.h"

#include "user_texts.h"
#include "wide_text.h"

namespace win32_window {

void ShowInformationBox(HWND owner, const std::wstring& sTitle, const std::wstring& sText) {
  MessageBoxW(owner, sText.c_str(), sTitle.c_str(), MB_OK | MB_ICONINFORMATION);
}

// A task dialog, since a message box names its buttons in the system's language, and its
// Yes/No pair has no Escape button.
bool AskStopQuestion(HWND owner) {
  constexpr int kOui = 1001;
  constexpr int kNon = 1002;
  const std::wstring title = Wide(window_rules::kAskStopTitle);
  const std::wstring text = Wide(window_rules::kAskStop);
  const std::wstring yes = Wide(window_rules::kYes);
  const std::wstring no = Wide(window_rules::kNo);
  const TASKDIALOG_BUTTON buttons[] = {{kOui, yes.c_str()}, {kNon, no.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_HICON_MAIN;
  config.pszWindowTitle = title.c_str();
  config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
  config.pszContent = text.c_str();
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = kNon;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    return MessageBoxW(owner, text.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  }
  return pressed == kOui;  // Escape and the close box give IDCANCEL
}

}  // namespace win32_window

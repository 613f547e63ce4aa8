// A Form1 of the native window driven through window messages, with its boxes answered by the
// test: every message it would show is recorded, and the question on closing gets the answer
// the test set.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "form1.h"
#include "test_support.h"
#include "wide_text.h"

namespace win32_window_test {

using namespace win32_window;
namespace fs = std::filesystem;

struct Shown {
  std::wstring sTitle;
  std::wstring sText;
};

// A window's text.
inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring WideOf(std::string_view sUtf8) {
  return Wide(sUtf8);
}

class Form1Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Form1::Register(GetModuleHandleW(nullptr)); }

  void SetUp() override { MakeForm(); }

  void MakeForm() {
    form_.reset();
    form_ = std::make_unique<Form1>(
        GetModuleHandleW(nullptr),
        [this](HWND owner, const std::wstring& sTitle, const std::wstring& sText) {
          shown_.push_back({sTitle, sText});
          if (onMessage_) {
            onMessage_(owner);
          }
        },
        [this](HWND) {
          ++asked_;
          if (onAsk_) {
            onAsk_();
          }
          return answer_;
        });
    ShowWindow(form_->Window(), SW_SHOWNORMAL);
    SetForegroundWindow(form_->Window());
    Pump();
  }

  HWND Window() const { return form_->Window(); }
  HWND Control(ControlId id) const { return form_->Control(id); }

  // Gives every waiting message its turn, as the program's loop does.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        continue;
      }
      if (!form_->PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  // Pumps until done() holds; false when it still does not after the timeout.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) {
        return false;
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
    return true;
  }
  // Waits for the running command to end.
  void Finish() {
    ASSERT_TRUE(PumpUntil([this] { return !form_->CommandRunning(); }));
    Pump();
  }

  // A key pressed on the focused control, through the program's loop.
  void Press(WPARAM key) {
    MSG msg{GetFocus(), WM_KEYDOWN, key, 1, 0, {}};
    if (!form_->PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    msg.message = WM_KEYUP;
    msg.lParam = static_cast<LPARAM>(0xC0000001);
    if (!form_->PreTranslate(msg)) {
      DispatchMessageW(&msg);
    }
    Pump();
  }

  void Click(ControlId id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }

  void OpenFolder(const fs::path& folder) { ASSERT_TRUE(form_->OpenPath(folder.wstring())); }
  // Opens the folder of the file and selects it.
  void Select(const fs::path& file) {
    ASSERT_TRUE(form_->OpenPath(file.wstring()));
    ASSERT_EQ(SelectedName(), file.filename().wstring());
  }
  void SetSize(const std::wstring& sText) { SetWindowTextW(Control(kCombo1), sText.c_str()); }

  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    HWND list = Control(kFile1);
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      names.push_back(Entry(i));
    }
    return names;
  }
  std::wstring Entry(int index) const {
    HWND list = Control(kFile1);
    std::wstring name(
        static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0)),
        L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(name.data()));
    return name;
  }
  // The selected entry of File1, or empty.
  std::wstring SelectedName() const {
    const LRESULT selected = SendMessageW(Control(kFile1), LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? std::wstring() : Entry(static_cast<int>(selected));
  }

  std::unique_ptr<Form1> form_;
  std::vector<Shown> shown_;
  std::function<void(HWND)> onMessage_;
  int asked_ = 0;
  bool answer_ = false;
  std::function<void()> onAsk_;
};

}  // namespace win32_window_test

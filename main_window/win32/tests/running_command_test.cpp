// A command while it runs: the caption, clicks that reach the window meanwhile, closing the
// window (the question and both answers) and the end of the session.
#include <algorithm>
#include <regex>
#include <thread>

#include "form1_fixture.h"
#include "messages.h"

namespace win32_window_test {
namespace {

using morcelo_test::ContentsOf;
using morcelo_test::PatternBytes;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;
namespace msg = Fonctions::messages;

// Every caption the window takes, in order.
LRESULT CALLBACK RecordCaptions(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR captions) {
  if (message == WM_SETTEXT) {
    reinterpret_cast<std::vector<std::wstring>*>(captions)->push_back(
        reinterpret_cast<const wchar_t*>(lParam));
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

class RunningCommand : public Form1Test {
 protected:
  // A source long enough for a command to be stopped half way, and an earlier set of its name,
  // which a stop must leave as it was.
  void SetUp() override {
    Form1Test::SetUp();
    WriteFile(folder_ / "gros.bin", PatternBytes(48 << 20));
    WriteFile(folder_ / "gros.001", "bin  002" + PatternBytes(1000, 2));
    WriteFile(folder_ / "gros.002", PatternBytes(10, 3));
    before_ = ContentsOf(folder_.path());
    Select(folder_ / "gros.bin");
    SetSize(L"64");
  }

  ScratchFolder folder_;
  morcelo_test::Contents before_;
};

TEST_F(RunningCommand, ClosingAndAnsweringOuiStopsItAndLeavesEveryFileAsItWas) {
  answer_ = true;
  bool runningWhenAsked = false;
  bool idleWhenAsked = false;
  onAsk_ = [&] {
    runningWhenAsked = form_->CommandRunning();
    idleWhenAsked = TextOf(Window()) == L"Morcelo !!";
  };
  Click(kDecouper);
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([this] { return form_->Window() == nullptr; }));
  EXPECT_EQ(asked_, 1);
  EXPECT_TRUE(runningWhenAsked);
  EXPECT_TRUE(idleWhenAsked);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(ContentsOf(folder_.path()), before_);
}

TEST_F(RunningCommand, AnsweringNonLetsItFinishAndTheWindowStays) {
  answer_ = false;
  Click(kDecouper);
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  Finish();
  EXPECT_EQ(asked_, 1);
  ASSERT_NE(form_->Window(), nullptr);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kSplitDone));
  EXPECT_EQ(morcelo_test::ReadFile(folder_ / "gros.768").size(), 64u * 1024);
  // Without a command, closing asks nothing.
  SendMessageW(Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(form_->Window(), nullptr);
}

TEST_F(RunningCommand, ClicksDuringItDoNothingAndTheCaptionShowsHowFarItIs) {
  std::vector<std::wstring> captions;
  SetWindowSubclass(Window(), RecordCaptions, 1, reinterpret_cast<DWORD_PTR>(&captions));
  Click(kDecouper);
  EXPECT_FALSE(IsWindowEnabled(Control(kDecouper)));
  EXPECT_FALSE(IsWindowEnabled(Control(kJoindre)));
  // A click that still reaches the handlers, and keys in the size box, are lost.
  for (ControlId button : {kDecouper, kJoindre}) {
    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(button)));
  }
  COMBOBOXINFO combo{};
  combo.cbSize = sizeof combo;
  GetComboBoxInfo(Control(kCombo1), &combo);
  SendMessageW(combo.hwndItem, WM_CHAR, L'9', 1);
  EXPECT_EQ(TextOf(Control(kCombo1)), L"64");
  // Browsing goes on.
  OpenFolder(folder_.path());
  Finish();
  RemoveWindowSubclass(Window(), RecordCaptions, 1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kSplitDone));
  ASSERT_FALSE(captions.empty());
  const std::wregex progress(
      L"Morcelo !! — Découpage : ([0-9]{1,2} %(, reste [0-9]+ s)?|"
      L"écriture sur le disque(, [0-9]{1,3} %)?)");
  std::size_t progressShown = 0;
  for (const std::wstring& caption : captions) {
    if (caption != L"Morcelo !!") {
      EXPECT_TRUE(std::regex_match(caption, progress)) << Utf8(caption);
      ++progressShown;
    }
  }
  EXPECT_GT(progressShown, 0u);
  EXPECT_EQ(captions.back(), L"Morcelo !!");
  EXPECT_TRUE(IsWindowEnabled(Control(kDecouper)));
  SendMessageW(combo.hwndItem, EM_SETSEL, 2, 2);
  SendMessageW(combo.hwndItem, WM_CHAR, L'9', 1);
  EXPECT_EQ(TextOf(Control(kCombo1)), L"649");
}

TEST_F(RunningCommand, TheSessionsEndStopsItBeforeTheProgramIsLetGo) {
  Click(kDecouper);
  EXPECT_EQ(SendMessageW(Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // Once the message is answered the system may end the process: it is all over by then.
  EXPECT_FALSE(form_->CommandRunning());
  EXPECT_EQ(form_->Window(), nullptr);
  EXPECT_EQ(asked_, 0);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(ContentsOf(folder_.path()), before_);
}

}  // namespace
}  // namespace win32_window_test

namespace win32_window_test {
namespace {

// The question on closing as the user sees it: a box of this window with "Oui" and "Non", the
// focus on "Non"; Return answers "Non" and the command runs on. (Escape, which answers "Non" on
// Windows, does nothing in Wine's task dialog.)
TEST_F(RunningCommand, TheRealQuestionDefaultsToNon) {
  form_.reset();
  form_ = std::make_unique<Form1>(
      GetModuleHandleW(nullptr),
      [this](HWND, const std::wstring& sTitle, const std::wstring& sText) {
        shown_.push_back({sTitle, sText});
      },
      AskStopQuestion);
  ShowWindow(form_->Window(), SW_SHOWNORMAL);
  Pump();
  Select(folder_ / "gros.bin");
  SetSize(L"64");
  const HWND window = Window();
  const DWORD thread = GetCurrentThreadId();
  struct Seen {
    std::wstring title;
    std::vector<std::wstring> buttons;
    std::wstring focused;
    bool found = false;
  } seen;
  std::thread user([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    HWND box = nullptr;
    while (!box && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EnumThreadWindows(
          thread,
          [](HWND candidate, LPARAM found) -> BOOL {
            if (IsWindowVisible(candidate) && GetWindow(candidate, GW_OWNER) &&
                TextOf(candidate) == L"Morcelo !!") {
              *reinterpret_cast<HWND*>(found) = candidate;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&box));
    }
    if (!box || GetWindow(box, GW_OWNER) != window) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    seen.found = true;
    seen.title = TextOf(box);
    EnumChildWindows(
        box,
        [](HWND child, LPARAM buttons) -> BOOL {
          wchar_t name[32] = {};
          GetClassNameW(child, name, 32);
          if (std::wstring(name) == L"Button" && IsWindowVisible(child)) {
            reinterpret_cast<std::vector<std::wstring>*>(buttons)->push_back(TextOf(child));
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen.buttons));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (GetGUIThreadInfo(thread, &gui) && gui.hwndFocus) {
      seen.focused = TextOf(gui.hwndFocus);
    }
    PostMessageW(gui.hwndFocus ? gui.hwndFocus : box, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(gui.hwndFocus ? gui.hwndFocus : box, WM_KEYUP, VK_RETURN, 0xC0000001);
  });
  Click(kDecouper);
  PostMessageW(window, WM_CLOSE, 0, 0);
  Finish();
  user.join();
  ASSERT_TRUE(seen.found);
  std::sort(seen.buttons.begin(), seen.buttons.end());
  EXPECT_EQ(seen.buttons, (std::vector<std::wstring>{L"Non", L"Oui"}));
  EXPECT_EQ(seen.focused, L"Non");
  ASSERT_NE(form_->Window(), nullptr);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kSplitDone));
}

}  // namespace
}  // namespace win32_window_test

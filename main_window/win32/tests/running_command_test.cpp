// A command while it runs: the caption, clicks that reach the window meanwhile, closing the
// window (the question and both answers) and the end of the session.
#include <regex>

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

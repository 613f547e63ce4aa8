// Decouper and Joindre pressed on real files: the size text's test and conversion, the refusals,
// and a split joined back byte for byte.
#include "form1_fixture.h"
#include "messages.h"
#include "size_test.h"
#include "user_texts.h"

namespace win32_window_test {
namespace {

using morcelo_test::PatternBytes;
using morcelo_test::ReadFile;
using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;
namespace msg = Fonctions::messages;

// Fixed locales keep the expected answers independent of the regional settings of the machine that
// runs the tests.
constexpr LCID kEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
constexpr LCID kFrench = MAKELCID(MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), SORT_DEFAULT);

struct NumericCase {
  const wchar_t* text;
  LCID locale;
  bool numeric;
};

TEST(SizeTest, ReadsNumbersUnderTheRegionalSettings) {
  // The comma changes its part with the locale: it groups digits in the English "1,400" and marks
  // the decimals in the French "1,5".
  const NumericCase cases[] = {
      {L"1400", kEnglish, true},   {L" 700 ", kEnglish, true},  {L"1e3", kEnglish, true},
      {L"-5", kEnglish, true},     {L"1400.5", kEnglish, true}, {L"1,400", kEnglish, true},
      {L"", kEnglish, false},      {L"   ", kEnglish, false},   {L"abc", kEnglish, false},
      {L"12abc", kEnglish, false}, {L"1,5", kFrench, true},     {L"1400,9", kFrench, true},
      {L"12 abc", kFrench, false},
  };
  for (const NumericCase& c : cases) {
    // The locale is printed as a decimal number, 1033 for the English one and 1036 for the French
    // one.
    EXPECT_EQ(IsNumeric(c.text, c.locale), c.numeric) << Utf8(c.text) << " in " << c.locale;
  }
}

class Commands : public Form1Test {
 protected:
  ScratchFolder folder_;
};

TEST_F(Commands, ASizeThatIsNoNumberIsRefusedWithOrWithoutASelectedFile) {
  WriteFile(folder_ / "data.bin", PatternBytes(3000));
  for (const wchar_t* text : {L"", L"abc", L"12abc"}) {
    // The answer must be the same in both passes: the size text is judged before the lack of a
    // selected file can matter.
    for (bool selected : {false, true}) {
      shown_.clear();
      selected ? Select(folder_ / "data.bin") : OpenFolder(folder_.path());
      SetSize(text);
      Click(kDecouper);
      // The refusal is shown within the click itself, so there is no command to wait for.
      ASSERT_EQ(shown_.size(), 1u) << Utf8(text);
      EXPECT_EQ(shown_[0].sTitle, WideOf(window_rules::kNotNumericTitle));
      EXPECT_EQ(shown_[0].sText, WideOf(window_rules::kNotNumeric));
      EXPECT_FALSE(form_->CommandRunning());
    }
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(Commands, WithoutASelectedFileSplitDoesNothingAndJoinSaysSo) {
  WriteFile(folder_ / "data.bin", PatternBytes(3000));
  OpenFolder(folder_.path());
  Click(kDecouper);
  // Gives a message posted by the click its chance to run before the test concludes that nothing
  // was shown.
  Pump();
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(form_->CommandRunning());
  Click(kJoindre);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sTitle, WideOf(msg::kWrongFileTitle));
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kWrongFile));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(Commands, ASizeOutsideTheEnginesRangeIsRefused) {
  WriteFile(folder_ / "data.bin", PatternBytes(3000));
  // All four pass the numeric test, so it is their value that is refused. "0.4" is above zero as
  // typed but rounds to 0.
  for (const wchar_t* text : {L"0", L"-3", L"2097152", L"0.4"}) {
    shown_.clear();
    Select(folder_ / "data.bin");
    SetSize(text);
    Click(kDecouper);
    ASSERT_EQ(shown_.size(), 1u) << Utf8(text);
    EXPECT_EQ(shown_[0].sTitle, WideOf(msg::kBadSizeTitle));
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(Commands, SplitThenJoinGiveTheFileBackByteForByte) {
  // 2148 bytes: the size typed below rounds from 1.5 to 2, so the first piece takes 2048 of them
  // and the second the remaining 100.
  const std::string source = PatternBytes(2 * 1024 + 100);
  WriteFile(folder_ / "rapport.pdf", source);
  Select(folder_ / "rapport.pdf");
  // Blanks around, a half that goes to the even neighbour: one KB a piece.
  SetSize(L" 1.5e0 ");
  bool idleWhileShown = false;
  bool greyedWhileShown = false;
  // Runs while the box is up, the only moment to see the state in between: the title is already
  // back to its idle text while both buttons are still disabled.
  onMessage_ = [&](HWND) {
    idleWhileShown = TextOf(Window()) == L"Morcelo !!";
    greyedWhileShown = !IsWindowEnabled(Control(kDecouper)) && !IsWindowEnabled(Control(kJoindre));
  };
  Click(kDecouper);
  // The click returns before the command has ended; Finish then pumps messages until it has.
  EXPECT_TRUE(form_->CommandRunning());
  Finish();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sTitle, WideOf(msg::kDoneTitle));
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kSplitDone));
  EXPECT_TRUE(idleWhileShown);
  EXPECT_TRUE(greyedWhileShown);
  EXPECT_TRUE(IsWindowEnabled(Control(kDecouper)));
  EXPECT_TRUE(IsWindowEnabled(Control(kJoindre)));
  // The pressed button has the focus again.
  EXPECT_EQ(GetFocus(), Control(kDecouper));
  // The first piece carries 8 characters ahead of its data and they do not count towards the size:
  // 8 + 2048 = 2056 bytes. The second piece is data alone.
  EXPECT_EQ(ReadFile(folder_ / "rapport.001"), "pdf  002" + source.substr(0, 2048));
  EXPECT_EQ(ReadFile(folder_ / "rapport.002"), source.substr(2048));
  // The new pieces are listed only once the folder is opened again.
  EXPECT_EQ(Files(), std::vector<std::wstring>{L"rapport.pdf"});

  // Opening the path reads the folder again, which is what brings the new pieces into the list.
  // The second piece is then refused, as a join has to start from the first.
  Select(folder_ / "rapport.002");
  shown_.clear();
  Click(kJoindre);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sTitle, WideOf(msg::kWrongFileTitle));

  Select(folder_ / "rapport.001");
  shown_.clear();
  Click(kJoindre);
  Finish();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kJoinDone));
  // The joined file has a name of its own beside rapport.pdf, so this compares what the join wrote
  // and not the file that was split.
  EXPECT_EQ(ReadFile(folder_ / "rapport_Copie.pdf"), source);
  EXPECT_TRUE(folder_.Leftovers().empty());
}

TEST_F(Commands, AFileAtTheRootOfADriveIsSplitThere) {
  // The drive that holds the temporary folder, through its own root's path with two
  // backslashes.
  const fs::path root = folder_.path().root_path();
  const fs::path file = root / "morcelo-racine-test.bin";
  WriteFile(file, PatternBytes(1500));
  // These files lie outside folder_. A destructor removes them even when a failed ASSERT leaves
  // the test early.
  struct Cleanup {
    fs::path root;
    ~Cleanup() {
      for (const char* name :
           {"morcelo-racine-test.bin", "morcelo-racine-test.001", "morcelo-racine-test.002"}) {
        // With an error code, a piece that was not written or cannot be removed raises no
        // exception from the destructor.
        std::error_code ec;
        fs::remove(root / name, ec);
      }
    }
  } cleanup{root};
  Select(file);
  EXPECT_EQ(form_->FolderPath(), root.wstring());
  SetSize(L"1");
  Click(kDecouper);
  Finish();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].sText, WideOf(msg::kSplitDone));
  // At 1 KB a piece the first takes 1024 of the 1500 bytes, which leaves 476 and no header in the
  // second.
  EXPECT_EQ(ReadFile(root / "morcelo-racine-test.002").size(), 1500u - 1024u);
}

}  // namespace
}  // namespace win32_window_test

// The window as it opens: its controls' kinds, places, texts, focus order and start-up state.
#include <array>

#include "form1_fixture.h"

// Found by argument-dependent lookup: RECT is Windows' own, in the global namespace.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// GoogleTest calls this to print a RECT in a failure, as left,top then width x height: "48,56
// 133x111" for the folder list at 96 dpi.
void PrintTo(const RECT& r, std::ostream* os) {
  *os << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
}

namespace win32_window_test {
namespace {

// A control's rectangle in its window's client area.
RECT PlaceOf(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  // A null source window stands for the screen, and the count of 2 converts the rectangle as its
  // two corner points.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Both densities are written out because each is rounded from twips on its own: the right edge of
// kDecouper is 391 pixels at 96 dpi and 587 at 144, where scaling 391 by 1.5 would give 586.5.
struct Expected {
  ControlId id;
  const wchar_t* className;
  RECT at96;   // left, top, right, bottom in pixels at 96 dpi
  RECT at144;  // and at 144 dpi
};

// The pixels of the design's twips: 15 twips a pixel at 96 dpi, 10 at 144 (halves rounded up).
constexpr std::array<Expected, 7> kExpected = {{
    {kDir1, L"SysTreeView32", {48, 56, 48 + 133, 56 + 111}, {72, 84, 272, 251}},
    {kFile1, L"ListBox", {232, 56, 232 + 133, 56 + 136}, {348, 84, 548, 288}},
    {kDrive1, L"ComboBox", {48, 176, 48 + 137, 176 + 21}, {72, 264, 278, 296}},
    {kDecouper, L"Button", {216, 16, 216 + 175, 16 + 33}, {324, 24, 587, 74}},
    {kJoindre, L"Button", {24, 16, 24 + 175, 16 + 33}, {36, 24, 299, 74}},
    {kLabel1, L"Static", {72, 216, 72 + 113, 216 + 17}, {108, 324, 278, 350}},
    {kCombo1, L"ComboBox", {192, 216, 192 + 161, 216 + 21}, {288, 324, 530, 356}},
}};

TEST(Layout, TwipsBecomeThePixelsOfTheMonitorsDensity) {
  for (const Expected& expected : kExpected) {
    // The result is dereferenced at once, so each id in kExpected has to be in kPlaces as well;
    // the same holds the other way round in the window test below.
    const ControlPlace& place =
        *std::find_if(kPlaces.begin(), kPlaces.end(), [&](auto& p) { return p.id == expected.id; });
    EXPECT_EQ(Pixels(place.twips, 96), expected.at96) << place.name;
    EXPECT_EQ(Pixels(place.twips, 144), expected.at144) << place.name;
  }
  EXPECT_EQ(Pixels(kClientTwips.cx, 96), 402);
  EXPECT_EQ(Pixels(kClientTwips.cy, 96), 251);
  EXPECT_EQ(Pixels(kClientTwips.cx, 144), 603);
  EXPECT_EQ(Pixels(kClientTwips.cy, 144), 377);
}

TEST_F(Form1Test, EachControlHasItsKindPlaceAndText) {
  // The window's own density, whatever the monitor. The fixed pixel columns cover just two
  // densities, so places are compared here with what Pixels gives for this one.
  const unsigned dpi = GetDpiForWindow(Window());
  RECT client;
  GetClientRect(Window(), &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and the height.
  EXPECT_EQ(client.right, Pixels(kClientTwips.cx, dpi));
  EXPECT_EQ(client.bottom, Pixels(kClientTwips.cy, dpi));
  for (const ControlPlace& place : kPlaces) {
    HWND control = Control(place.id);
    ASSERT_NE(control, nullptr) << place.name;
    const Expected& expected = *std::find_if(kExpected.begin(), kExpected.end(),
                                             [&](auto& e) { return e.id == place.id; });
    EXPECT_EQ(ClassOf(control), expected.className) << place.name;
    EXPECT_EQ(PlaceOf(control), Pixels(place.twips, dpi)) << place.name;
    EXPECT_TRUE(IsWindowVisible(control)) << place.name;
    EXPECT_TRUE(IsWindowEnabled(control)) << place.name;
  }
  EXPECT_EQ(TextOf(Window()), L"Morcelo !!");
  EXPECT_NE(SendMessageW(Window(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(Window(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(TextOf(Control(kDecouper)), L"Decouper");
  EXPECT_EQ(TextOf(Control(kJoindre)), L"Joindre");
  EXPECT_EQ(TextOf(Control(kLabel1)), L"Taille des partitions :");
  EXPECT_EQ(TextOf(Control(kCombo1)), L"1400");
  // No access keys, no default button, no resizing or maximizing.
  for (ControlId button : {kDecouper, kJoindre}) {
    // BS_PUSHBUTTON is zero and cannot be tested as a flag; the type bits are cut out and
    // compared, which tells it from BS_DEFPUSHBUTTON.
    EXPECT_EQ(GetWindowLongW(Control(button), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  }
  const LONG style = GetWindowLongW(Window(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  // The kind of a combo box is a number in the two low bits, 2 for CBS_DROPDOWN and 3 for
  // CBS_DROPDOWNLIST, so testing the bit of the first would accept the second too. The size can
  // thus be typed, the drive only chosen.
  EXPECT_EQ(GetWindowLongW(Control(kCombo1), GWL_STYLE) & 3, CBS_DROPDOWN);
  EXPECT_EQ(GetWindowLongW(Control(kDrive1), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
}

TEST_F(Form1Test, EachCommandButtonSaysWhatItDoesUnderTheMouse) {
  // The tooltip controls this window owns, and what each says of a button.
  std::vector<HWND> tips;
  // Tooltips are top-level popups, so they are not among the window's children. Hidden ones are
  // taken too, since no mouse rests on a button here.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND candidate, LPARAM found) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(candidate, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW) {
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(candidate);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tips));
  auto tipOf = [&](ControlId id) {
    for (HWND tip : tips) {
      wchar_t text[256] = {};
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      // A tool is known by its owner window and its id together; here the id is the button's own
      // handle.
      tool.hwnd = Window();
      tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
      // The query may write the tool's text through this pointer, so it has to lead to a real
      // buffer.
      tool.lpszText = text;
      // Zero means that this tooltip control does not know the button, and the next one is asked.
      if (SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
        // Set again because the query fills in the structure and may have changed the pointer; the
        // 256 below is the buffer's length in characters.
        tool.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        return std::wstring(text);
      }
    }
    return std::wstring();
  };
  EXPECT_EQ(tipOf(kDecouper), L"Découper le fichier choisi en morceaux de la taille indiquée");
  EXPECT_EQ(tipOf(kJoindre), L"Joindre la série dont le fichier choisi est le premier morceau");
}

TEST_F(Form1Test, TabGoesThroughTheControlsInTheirOrderFromTheFolderList) {
  EXPECT_EQ(GetFocus(), Control(kDir1));
  // Six presses make the full round: the last must come back to the folder list, where the focus
  // started.
  const ControlId order[] = {kFile1, kDrive1, kDecouper, kJoindre, kCombo1, kDir1};
  for (ControlId next : order) {
    Press(VK_TAB);
    HWND focused = GetFocus();
    // The size box's edit field has the focus inside the box.
    EXPECT_TRUE(focused == Control(next) || GetParent(focused) == Control(next))
        << "expected control " << next << ", focus on " << GetDlgCtrlID(focused);
  }
  // The label takes no focus.
  EXPECT_EQ(GetWindowLongW(Control(kLabel1), GWL_STYLE) & WS_TABSTOP, 0);
}

TEST_F(Form1Test, OpensOnTheProgramsFolderWithTheOfferedSizes) {
  std::wstring program(MAX_PATH, L'\0');
  // The call returns the length without the null, so this cuts the buffer to the path itself.
  program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  const fs::path folder = fs::path(program).parent_path();
  // Compares the folders themselves and not their spelling, so a difference in case or a short
  // name does no harm.
  EXPECT_TRUE(fs::equivalent(fs::path(form_->FolderPath()), folder));
  EXPECT_EQ(SelectedName(), L"");
  const std::vector<std::wstring> files = Files();
  // The running test program is the one file sure to be in its own folder.
  EXPECT_NE(std::find(files.begin(), files.end(), fs::path(program).filename().wstring()),
            files.end());
  // The folder list shows the chain of folders down to it, and its own as the current one.
  HWND tree = Control(kDir1);
  HTREEITEM selected = TreeView_GetSelection(tree);
  ASSERT_NE(selected, nullptr);
  wchar_t text[MAX_PATH] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = selected;
  item.pszText = text;
  item.cchTextMax = MAX_PATH;
  TreeView_GetItem(tree, &item);
  EXPECT_EQ(std::wstring(text), folder.filename().wstring());
  // The same structure and buffer serve again with another item: the root of the tree must show
  // the drive's root.
  item.hItem = TreeView_GetRoot(tree);
  TreeView_GetItem(tree, &item);
  EXPECT_EQ(std::wstring(text), folder.root_path().wstring());

  HWND combo = Control(kCombo1);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  const wchar_t* offered[] = {L"2800", L"1400", L"700", L"300"};
  for (int i = 0; i < 4; ++i) {
    wchar_t entry[16] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, offered[i]);
  }
  // Entry 1 is "1400", the text the box opens with. The sizes keep the order they were added in;
  // sorted as text, "1400" would come first.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);

  // The drive list offers the drive letters and shows the process's current drive.
  HWND drives = Control(kDrive1);
  const auto count = static_cast<int>(SendMessageW(drives, CB_GETCOUNT, 0, 0));
  ASSERT_GT(count, 0);
  wchar_t current[MAX_PATH] = {};
  // The expected drive comes from the process's current directory, which need not be on the drive
  // that holds the program.
  GetCurrentDirectoryW(MAX_PATH, current);
  wchar_t shown[8] = {};
  SendMessageW(drives, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageW(drives, CB_GETCURSEL, 0, 0)),
               reinterpret_cast<LPARAM>(shown));
  // The letter is compared without regard to case, and the rest of the entry must be exactly a
  // colon and a backslash.
  EXPECT_EQ(std::towupper(shown[0]), std::towupper(current[0]));
  EXPECT_STREQ(shown + 1, L":\\");
}

}  // namespace
}  // namespace win32_window_test

// Browsing: what the lists show and how they follow each other, a file given on the command line
// or dropped on the window, and the first arrow in the file list.
#include <cstring>

#include "form1_fixture.h"
// After windows.h.
#include <shlobj.h>

namespace win32_window_test {
namespace {

using morcelo_test::ScratchFolder;
using morcelo_test::WriteFile;

// The base SetUp makes the window first and the files come after it, so each test opens folder_
// itself before it looks at the lists.
class Browsing : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    fs::create_directory(folder_ / "Sous-dossier");
    // Created out of order, with accents that tell the language's order from the order of
    // character codes: by code "Zèbre.txt" would come first and "Été.txt" last.
    for (const char* name : {"fin.txt", "Été.txt", "abc.txt", "eau.txt", "Zèbre.txt"}) {
      WriteFile(folder_ / name, "x");
    }
    WriteFile(folder_ / "cache.txt", "x");
    SetFileAttributesW((folder_ / "cache.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteFile(folder_ / "systeme.txt", "x");
    SetFileAttributesW((folder_ / "systeme.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
  }

  // An HDROP as the shell hands it over, of these paths.
  static HGLOBAL DropOf(const std::vector<std::wstring>& paths) {
    // The list is a run of null-terminated paths closed by one more null: two paths of 5 and 7
    // characters take 6 + 8 + 1 = 15 wide characters.
    std::wstring list;
    for (const std::wstring& path : paths) {
      list += path + L'\0';
    }
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GHND gives movable memory filled with zeros, so the drop point and the other fields left
    // unset below read as zero.
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the list's offset in bytes from the start of the structure, and fWide says that
    // the paths are UTF-16; the copy below must start at that same offset.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The block is handed over unlocked and not freed here: under the shell's protocol the
    // receiver of WM_DROPFILES releases it with DragFinish.
    return memory;
  }
  // The tip shown once the mouse has rested on this entry of the file list; empty when none is.
  std::wstring TipOver(int index) {
    HWND list = Control(kFile1);
    RECT item;
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    // Four pixels in from the left edge, at mid height, so the point lies well inside the entry.
    POINT at{item.left + 4, (item.top + item.bottom) / 2};
    // Packed before ClientToScreen overwrites the point: WM_MOUSEMOVE takes client coordinates,
    // SetCursorPos screen ones.
    const LPARAM inList = MAKELPARAM(at.x, at.y);
    ClientToScreen(list, &at);
    SetCursorPos(at.x, at.y);
    SendMessageW(list, WM_MOUSEMOVE, 0, inList);
    // A fixed wait of 1.5 seconds, not a wait for a tip, since having no tip is a valid answer
    // too. Pumping meanwhile lets the timers that bring the tip up run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    HWND tips = nullptr;
    // A tooltip is a top-level popup and no child of the list, so it is looked for among the
    // thread's windows. The callback has no captures and gets the address of tips through its
    // LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM found) -> BOOL {
          wchar_t name[64] = {};
          GetClassNameW(candidate, name, 64);
          if (std::wstring(name) == TOOLTIPS_CLASSW && IsWindowVisible(candidate)) {
            *reinterpret_cast<HWND*>(found) = candidate;
          }
          // TRUE goes on with the enumeration; if several tips were visible, the last one found
          // would be kept.
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tips));
    return tips ? TextOf(tips) : std::wstring();
  }

  void Drop(const std::vector<std::wstring>& paths) {
    // Sent, not posted, so the window has dealt with the drop by the time this returns.
    SendMessageW(Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(paths)), 0);
  }

  ScratchFolder folder_;
};

TEST_F(Browsing, FilesAreListedInTheLanguagesOrderWithoutHiddenOrSystemOnes) {
  OpenFolder(folder_.path());
  EXPECT_EQ(Files(), (std::vector<std::wstring>{L"abc.txt", L"eau.txt", L"Été.txt", L"fin.txt",
                                                L"Zèbre.txt"}));
  EXPECT_EQ(SelectedName(), L"");
}

TEST_F(Browsing, ReturnInTheFolderListOpensTheFolderAndTheFileListFollows) {
  OpenFolder(folder_.path());
  // Written once the parent is already open, so it can show up later only if the files are read
  // when the subfolder is opened.
  WriteFile(folder_ / "Sous-dossier" / "dedans.bin", "x");
  HWND tree = Control(kDir1);
  SetFocus(tree);
  // The highlighted folder alone changes nothing.
  HTREEITEM sub = TreeView_GetChild(tree, TreeView_GetSelection(tree));
  // A null item would make TreeView_SelectItem clear the selection instead of moving it.
  ASSERT_NE(sub, nullptr);
  TreeView_SelectItem(tree, sub);
  Pump();
  EXPECT_EQ(form_->FolderPath(), folder_.path().wstring());
  Press(VK_RETURN);
  EXPECT_EQ(form_->FolderPath(), (folder_.path() / L"Sous-dossier").wstring());
  EXPECT_EQ(Files(), std::vector<std::wstring>{L"dedans.bin"});
  // Up again through the chain: the parent is the entry above.
  HTREEITEM parent = TreeView_GetParent(tree, TreeView_GetSelection(tree));
  TreeView_SelectItem(tree, parent);
  Press(VK_RETURN);
  EXPECT_EQ(form_->FolderPath(), folder_.path().wstring());
  // The five visible files again; the subfolder, the hidden file and the system file are not
  // counted.
  EXPECT_EQ(Files().size(), 5u);
}

TEST_F(Browsing, TheFirstArrowSelectsTheFirstFile) {
  OpenFolder(folder_.path());
  SetFocus(Control(kFile1));
  Press(VK_DOWN);
  EXPECT_EQ(SelectedName(), L"abc.txt");
  // The second arrow moves on by one, which shows that the first one really took entry 0.
  Press(VK_DOWN);
  EXPECT_EQ(SelectedName(), L"eau.txt");
}

TEST_F(Browsing, AGivenFileOpensItsFolderWithTheFileSelected) {
  ASSERT_TRUE(form_->OpenPath((folder_ / "Été.txt").wstring()));
  EXPECT_EQ(form_->FolderPath(), folder_.path().wstring());
  EXPECT_EQ(SelectedName(), L"Été.txt");
  // A name given in another case finds the file, as the file system does.
  ASSERT_TRUE(form_->OpenPath((folder_ / "FIN.TXT").wstring()));
  EXPECT_EQ(SelectedName(), L"fin.txt");
  // A folder opens with no file selected.
  ASSERT_TRUE(form_->OpenPath((folder_ / "Sous-dossier").wstring()));
  EXPECT_EQ(form_->FolderPath(), (folder_.path() / L"Sous-dossier").wstring());
  EXPECT_EQ(SelectedName(), L"");
  // A path that does not exist changes nothing.
  EXPECT_FALSE(form_->OpenPath((folder_ / "absent.txt").wstring()));
  EXPECT_EQ(form_->FolderPath(), (folder_.path() / L"Sous-dossier").wstring());
}

TEST_F(Browsing, ADroppedFileOpensItsFolderWithTheFileSelected) {
  Drop({(folder_ / "eau.txt").wstring()});
  EXPECT_EQ(form_->FolderPath(), folder_.path().wstring());
  EXPECT_EQ(SelectedName(), L"eau.txt");
  // Two files, or one that does not exist: nothing changes.
  OpenFolder(folder_ / "Sous-dossier");
  // Both drops name paths in the parent folder, so accepting either would move the window there;
  // the one check after them covers both.
  Drop({(folder_ / "eau.txt").wstring(), (folder_ / "fin.txt").wstring()});
  Drop({(folder_ / "absent.txt").wstring()});
  EXPECT_EQ(form_->FolderPath(), (folder_.path() / L"Sous-dossier").wstring());
  // The tests send WM_DROPFILES themselves, which works without this style, but the shell needs it
  // to offer the window as a drop target.
  EXPECT_EQ(GetWindowLongW(Window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, WS_EX_ACCEPTFILES);
}

TEST_F(Browsing, ANameTheFileListCutsShowsInFullUnderTheMouse) {
  const std::wstring longName = L"un nom de fichier bien trop long pour cette liste.txt";
  WriteFile(folder_.path() / longName, "x");
  OpenFolder(folder_.path());
  const std::vector<std::wstring> files = Files();
  // The language's order decides where the name lands, so its index is looked up in the list
  // itself.
  const auto at = std::find(files.begin(), files.end(), longName) - files.begin();
  EXPECT_EQ(TipOver(static_cast<int>(at)), longName);
  EXPECT_EQ(TipOver(0), L"");  // abc.txt fits
}

TEST_F(Browsing, ChoosingADriveBringsBothListsToItsCurrentFolder) {
  OpenFolder(folder_.path());
  HWND drives = Control(kDrive1);
  const auto count = static_cast<int>(SendMessageW(drives, CB_GETCOUNT, 0, 0));
  int zDrive = -1;
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXT takes no buffer size, so the buffer must be long enough for the entry; a drive
    // root such as "Z:\" needs four characters with its null.
    wchar_t text[8] = {};
    SendMessageW(drives, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (std::wstring(text) == L"Z:\\") {
      zDrive = i;
    }
  }
  ASSERT_GE(zDrive, 0) << "Wine maps / to Z:";
  SendMessageW(drives, CB_SETCURSEL, static_cast<WPARAM>(zDrive), 0);
  // CB_SETCURSEL does not notify the parent, so the test sends the CBN_SELCHANGE that a user's
  // choice would cause.
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(kDrive1, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(drives));
  wchar_t current[MAX_PATH] = {};
  // A drive letter without a backslash stands for the current folder on that drive, not for its
  // root.
  GetFullPathNameW(L"Z:", MAX_PATH, current, nullptr);
  std::wstring expected = current;
  // The window's folder path has no trailing backslash except at a root, so one is cut here only
  // when the path is longer than the three characters of "Z:\".
  if (expected.size() > 3 && expected.back() == L'\\') {
    expected.pop_back();
  }
  EXPECT_EQ(form_->FolderPath(), expected);
  EXPECT_EQ(SelectedName(), L"");
}

}  // namespace
}  // namespace win32_window_test

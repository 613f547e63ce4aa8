/*
 * Builds the main window, with its folder tree, file list, drive and size boxes and two buttons,
 * and turns clicks into split or join commands. The window's messages go through WindowProc to
 * OnMessage, while input to the controls passes ControlProc first. RunCommand prepares the window
 * with BeginCommand, then runs the engine on a thread that reports back by window messages. Once
 * that thread is joined, EndCommand gives the controls back and closes the window if that was
 * asked meanwhile. Both threads share stop_, finished_ and progress_.
 */
#include "form1.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "first_folder.h"
#include "listing.h"
#include "messages.h"
#include "size_conversion.h"
#include "size_test.h"
#include "user_texts.h"
#include "wide_text.h"

namespace win32_window {

namespace {

constexpr wchar_t kClassName[] = L"MorceloForm1";
constexpr int kIconId = 1;
// A twip is 1/1440 inch, so 120 of them are 8 pixels at 96 dpi.
constexpr int kIndentTwips = 120;
// The drop-down lists' own height, below the box.
constexpr int kDroppedItems = 6;
// Without a sizing border or a maximize box, the window keeps the size PlaceWindow gives it. The
// same style goes to CreateWindowExW and to AdjustWindowRectExForDpi; if they differed, the client
// area would come out wrong.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Posted by a double-click in the folder list, so that the list is rebuilt after its own
// notification is over.
constexpr UINT kOpenChosenFolder = WM_APP + 4;

struct ControlKind {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

ControlKind KindOf(ControlId id) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  switch (id) {
    case kDir1:
      return {WC_TREEVIEWW, kChild | WS_TABSTOP | TVS_HASLINES | TVS_SHOWSELALWAYS | TVS_INFOTIP,
              WS_EX_CLIENTEDGE};
    case kFile1:
      // LBS_NOINTEGRALHEIGHT keeps the list at the height it is given; otherwise Windows would
      // shrink it to a whole number of lines.
      return {WC_LISTBOXW,
              kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS,
              WS_EX_CLIENTEDGE};
    case kDrive1:
      return {WC_COMBOBOXW, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0};
    case kDecouper:
    case kJoindre:
      return {WC_BUTTONW, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case kLabel1:
      return {WC_STATICW, kChild | SS_LEFT | SS_NOPREFIX, 0};
    case kCombo1:
      // CBS_DROPDOWN, unlike the drive box's CBS_DROPDOWNLIST, lets the user type, so any text can
      // come out of this box and Decouper_Click has to check it.
      return {WC_COMBOBOXW, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0};
  }
  // Reached by an id without a case above. Its null class name would make CreateWindowExW fail, so
  // a control added to kPlaces needs its case here.
  return {};
}

std::wstring TextOf(ControlId id) {
  switch (id) {
    case kDecouper:
      return Wide(window_rules::kSplitButton);
    case kJoindre:
      return Wide(window_rules::kJoinButton);
    case kLabel1:
      return Wide(window_rules::kSizeLabel);
    default:
      return {};
  }
}

unsigned DpiOf(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow returns 0 for a handle that is not valid; 96 is used then, so that no size or
  // font is computed from zero.
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// A font of halfPoints half points at dpi.
HFONT MakeFont(int halfPoints, unsigned dpi) {
  // A half point is 1/144 inch: 16 of them at 96 dpi make 16 * 96 / 144, rounded to 11 pixels. The
  // minus sign asks for that height of the characters themselves, without the space above them.
  return CreateFontW(-MulDiv(halfPoints, static_cast<int>(dpi), 144), 0, 0, 0, FW_NORMAL, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
}

// A drop-down whose box is height pixels high: Windows sizes the box by its item height, and
// the window's own height is that of the box and its list together.
void PlaceDropDown(HWND combo, const RECT& rect, int listHeight) {
  const int height = rect.bottom - rect.top;
  MoveWindow(combo, rect.left, rect.top, rect.right - rect.left, height + listHeight, TRUE);
  // Each turn measures the closed box and corrects the item height by what is missing. For a
  // wanted height of 21 and a box of 23, off is -2 and an item height of 17 becomes 15. Three
  // turns are the limit, so a box that never takes the exact height cannot hold the program here.
  for (int tries = 0; tries < 3; ++tries) {
    RECT shown;
    GetWindowRect(combo, &shown);
    const int off = height - (shown.bottom - shown.top);
    if (off == 0) {
      break;
    }
    // An index of -1 means the box itself; 0 would mean the entries of the list.
    const auto item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0));
    SendMessageW(combo, CB_SETITEMHEIGHT, WPARAM(-1), item + off);
  }
}

// The shell's small icon of a folder, open or closed.
HICON FolderIcon(bool open) {
  SHFILEINFOW info{};
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the attribute alone, so no folder called
  // "dossier" has to exist. The icon returned belongs to the caller, which must destroy it.
  const UINT flags =
      SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | (open ? SHGFI_OPENICON : 0);
  return SHGetFileInfoW(L"dossier", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags)
             ? info.hIcon
             : nullptr;
}

// The window's font, made smaller, when it must, until the label's text fits on one line.
HFONT FittingFont(HWND label, unsigned dpi) {
  // In half points, so 6 points. At this size the loop ends even if the text is still too wide,
  // and the label keeps that font. The caller owns the font returned.
  constexpr int kSmallestHalfPoints = 12;
  RECT room;
  GetClientRect(label, &room);
  // One character more than the text, for the terminating null that GetWindowTextW writes; the
  // resize then cuts the string to the length really copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
  HDC dc = GetDC(label);
  HFONT font = nullptr;
  for (int halfPoints = 2 * kFontPoints; halfPoints >= kSmallestHalfPoints; --halfPoints) {
    if (font) {
      DeleteObject(font);
    }
    font = MakeFont(halfPoints, dpi);
    const HGDIOBJ before = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The font must be out of the device context before the next turn deletes it, because a
    // selected font cannot be deleted.
    SelectObject(dc, before);
    if (extent.cx <= room.right) {
      break;
    }
  }
  ReleaseDC(label, dc);
  return font;
}

// A path as the shared rules read it: UTF-8, '/' between its names.
std::string Slashed(const std::wstring& sPath) {
  // Replacing single bytes is correct in UTF-8: the byte of a backslash does not occur inside a
  // longer character.
  std::string path = Utf8(sPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Whether the user may create a file in sFolder: one is made there and gone at once.
bool CanWriteIn(const std::wstring& sFolder) {
  // The process id keeps two running copies of the program from using the same name. CREATE_NEW
  // refuses a file that already exists, so nothing of the user's is overwritten; the answer is
  // then false.
  const std::wstring probe =
      JoinPath(sFolder, L".morcelo-essai-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
  HANDLE file = CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  // FILE_FLAG_DELETE_ON_CLOSE makes this call remove the file as well.
  CloseHandle(file);
  return true;
}

bool IsButton(int id) {
  return id == kDecouper || id == kJoindre;
}

}  // namespace

// Has to run before the first Form1 is built, since the constructor creates a window of this class
// and its controls need the tree view class to be loaded.
void Form1::Register(HINSTANCE instance) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
}

Form1::Form1(HINSTANCE instance, ShowMessageFn showMessage, AskStopFn askStop)
    : showMessage_(std::move(showMessage)), askStop_(std::move(askStop)) {
  const std::wstring caption = Wide(window_rules::kCaption);
  // The result is not kept: WM_NCCREATE arrives during this call, and WindowProc sets window_ from
  // the pointer passed last. The size of 100 by 100 only lasts until PlaceWindow.
  CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kClassName, caption.c_str(),
                  kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance,
                  this);
  // The class's icon is not seen from other programs (a task switcher); the window's own is.
  const auto iconOfSize = [&](int size) {
    return reinterpret_cast<LPARAM>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, size, size, 0));
  };
  SendMessageW(window_, WM_SETICON, ICON_BIG, iconOfSize(GetSystemMetrics(SM_CXICON)));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, iconOfSize(GetSystemMetrics(SM_CXSMICON)));
  // The order matters: PlaceWindow moves and measures controls that must exist, and Form_Load
  // fills them. The focus comes last and starts in the folder tree.
  CreateControls();
  PlaceWindow();
  Form_Load();
  lastFocus_ = Control(kDir1);
  SetFocus(lastFocus_);
}

Form1::~Form1() {
  // The command's thread uses window_, stop_ and progress_, so it has to be over before these
  // members go. WaitForCommand ends in EndCommand, which may already destroy the window; window_
  // is then null and the next test skips it.
  if (running_) {
    stop_ = true;
    WaitForCommand();
  }
  if (window_) {
    DestroyWindow(window_);
  }
  // Deleted after the window, as its controls draw with these fonts until they are gone. The tree
  // does not free its image list either, which is why that follows.
  for (HFONT font : {font_, labelFont_}) {
    if (font) {
      DeleteObject(font);
    }
  }
  if (folderIcons_) {
    ImageList_Destroy(folderIcons_);
  }
}

LRESULT CALLBACK Form1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Stored at the first message that carries the pointer, so that the messages sent during the
    // rest of the creation already reach OnMessage.
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages come before WM_NCCREATE, when no form is attached yet.
  if (!form) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // The last message a window gets. The link is cut on both sides: a later message cannot reach
  // the form, and a null window_ tells the destructor and PreTranslate that the window is gone.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return form->OnMessage(message, wParam, lParam);
}

// A case that returns has dealt with the message; one that breaks leaves it to DefWindowProcW.
LRESULT Form1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      OnNotify(*reinterpret_cast<NMHDR*>(lParam));
      return 0;
    case kOpenChosenFolder:
      OpenChosenFolder();
      return 0;
    case WM_ACTIVATE:
      // The focus goes back where it was when the window is activated again.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focused = GetFocus(); focused && IsChild(window_, focused)) {
          lastFocus_ = focused;
        }
      } else if (lastFocus_) {
        SetFocus(lastFocus_);
      }
      // Not passed on: DefWindowProcW would give the focus to the window itself and undo the line
      // above.
      return 0;
    case WM_SETCURSOR:
      // Only over the client area, so that the title bar and borders keep their usual pointer.
      // TRUE stops the controls from setting their own pointer after this one.
      if (running_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // Runs after the window has taken the rectangle Windows suggests; the high word of wParam is
      // the new density.
      PlaceControls(HIWORD(wParam));
      return 0;
    }
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      // The index 0xFFFFFFFF asks for the number of files. Only a drop of exactly one is opened,
      // since the window shows one folder and one selection; a larger drop does nothing, but its
      // handle is still released by DragFinish.
      if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
        OpenPath(path);
      }
      DragFinish(drop);
      return 0;
    }
    case kProgressMessage:
      OnProgress();
      return 0;
    case kShowMessage: {
      const auto& shown = *reinterpret_cast<const ShownMessage*>(lParam);
      // Set before the box opens: a message box runs its own message loop, and a progress message
      // handled there would otherwise put a percentage back into the caption. It stays set until
      // the next command begins.
      messageShown_ = true;
      if (!sessionEnding_) {  // nobody is there to read it
        Show(shown.sTitle, shown.sText);
      }
      return 0;
    }
    case kCommandDone:
      // If WaitForCommand has already joined the thread and ended the command, running_ is false
      // and a late notice does nothing. Joining a second time would throw.
      if (running_) {
        command_.join();
        EndCommand();
      }
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_QUERYENDSESSION:
      // Agrees without stopping anything, because another program may still refuse. Work is
      // stopped at WM_ENDSESSION, and only if its wParam says that the session really ends.
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) {
        OnEndSession();
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Form1::CreateControls() {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
  // The order of kPlaces is also the order in which Tab visits the controls, as it follows their
  // creation. The size of 10 by 10 is replaced by PlaceControls.
  for (const ControlPlace& place : kPlaces) {
    const ControlKind kind = KindOf(place.id);
    HWND control = CreateWindowExW(
        kind.exStyle, kind.className, TextOf(place.id).c_str(), kind.style, 0, 0, 10, 10, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance, nullptr);
    SetWindowSubclass(control, ControlProc, static_cast<UINT_PTR>(place.id),
                      reinterpret_cast<DWORD_PTR>(this));
  }
  COMBOBOXINFO combo{};
  combo.cbSize = sizeof combo;
  // The part of the size box where the user types is a window of its own and receives keys
  // directly. Without this second subclass OnControlInput would not see what is typed there.
  if (GetComboBoxInfo(Control(kCombo1), &combo) && combo.hwndItem) {
    SetWindowSubclass(combo.hwndItem, ControlProc, kCombo1, reinterpret_cast<DWORD_PTR>(this));
  }
  folderIcons_ = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                  ILC_COLOR32 | ILC_MASK, 2, 0);
  // Open first, closed second: SetFolder refers to them as images 0 and 1.
  for (const bool open : {true, false}) {
    if (HICON icon = FolderIcon(open)) {
      ImageList_AddIcon(folderIcons_, icon);
      DestroyIcon(icon);
    }
  }
  // If the shell gave only one icon, the numbers would no longer fit, so the tree goes without
  // images.
  if (ImageList_GetImageCount(folderIcons_) == 2) {
    TreeView_SetImageList(Control(kDir1), folderIcons_, TVSIL_NORMAL);
  }
  CreateFileTips();
  // Names for screen readers; neither list draws its window text.
  SetWindowTextW(Control(kDir1), Wide(window_rules::kFoldersName).c_str());
  SetWindowTextW(Control(kFile1), Wide(window_rules::kFilesName).c_str());
  FillDrives();
}

// Centred on its monitor, its client area as the design draws it at that monitor's density.
void Form1::PlaceWindow() {
  const unsigned dpi = DpiOf(window_);
  RECT frame{0, 0, Pixels(kClientTwips.cx, dpi), Pixels(kClientTwips.cy, dpi)};
  // Enlarges the client rectangle by the caption and borders. Its left and top become negative,
  // which is why width and height are taken as differences.
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES,
                           dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  // The work area leaves out the taskbar. With 1920 pixels of width and a window of 500, the left
  // edge is at 1420 / 2 = 710 from the area's own left, which is not zero on every monitor.
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControls(dpi);
}

void Form1::PlaceControls(unsigned dpi) {
  // The new font is handed to every control before the old one is deleted, so that none is left
  // with a font that no longer exists.
  HFONT font = MakeFont(2 * kFontPoints, dpi);
  for (const ControlPlace& place : kPlaces) {
    SendMessageW(Control(place.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font_) {
    DeleteObject(font_);
  }
  font_ = font;
  for (const ControlPlace& place : kPlaces) {
    const RECT rect = Pixels(place.twips, dpi);
    HWND control = Control(place.id);
    if (place.id == kDrive1 || place.id == kCombo1) {
      // The list gets room for six times the height of the box: 126 pixels below a box of 21.
      PlaceDropDown(control, rect, kDroppedItems * (rect.bottom - rect.top));
    } else {
      MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 TRUE);
    }
  }
  // Has to follow the placing above, since the text is measured against the label's new width. The
  // label then has a font of its own, which may be smaller than that of the other controls.
  HFONT labelFont = FittingFont(Control(kLabel1), dpi);
  SendMessageW(Control(kLabel1), WM_SETFONT, reinterpret_cast<WPARAM>(labelFont), TRUE);
  if (labelFont_) {
    DeleteObject(labelFont_);
  }
  labelFont_ = labelFont;
  TreeView_SetIndent(Control(kDir1), Pixels(kIndentTwips, dpi));
  InvalidateRect(window_, nullptr, TRUE);
}

void Form1::Form_Load() {
  // Room for the longest path Windows handles, 32,767 characters and the null. The call returns
  // the length written, and the resize cuts the rest off.
  std::wstring program(32768, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
  const std::wstring programFolder = program.substr(0, program.find_last_of(L'\\'));
  std::wstring home(32768, L'\0');
  // Without a USERPROFILE variable the call returns 0 and home is empty.
  home.resize(
      GetEnvironmentVariableW(L"USERPROFILE", home.data(), static_cast<DWORD>(home.size())));
  std::string first =
      first_folder::FirstFolder(Slashed(programFolder), Slashed(home), CanWriteIn(programFolder));
  std::replace(first.begin(), first.end(), '/', '\\');
  SetFolder(Wide(first));
  HWND combo = Control(kCombo1);
  for (const std::string_view size : window_rules::kOfferedSizes) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(size).c_str()));
  }
  // The offered size that the text reads is the current one, so that the arrows move on from it.
  const std::wstring start = Wide(window_rules::kStartSize);
  // The search covers the whole list. If no entry is equal, its result of -1 clears the selection,
  // and the next line still puts the starting size into the box.
  SendMessageW(combo, CB_SETCURSEL,
               static_cast<WPARAM>(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                reinterpret_cast<LPARAM>(start.c_str()))),
               0);
  SetWindowTextW(combo, start.c_str());
}

void Form1::FillDrives() {
  HWND list = Control(kDrive1);
  // The entries of the box stand in the same order as drives_, as the box does not sort.
  // ShowDriveOf and Drive1_Change use one index for both, so the two have to be filled together.
  drives_ = DriveRoots();
  for (const std::wstring& root : drives_) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.c_str()));
  }
  std::wstring current(32768, L'\0');
  current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
  ShowDriveOf(current);
}

void Form1::ShowDriveOf(const std::wstring& sFolder) {
  const std::wstring root = DriveOf(sFolder);
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    if (SameName(drives_[i], root)) {
      // Setting the selection from the program sends no CBN_SELCHANGE, so this does not come back
      // through Drive1_Change. If no drive matches, the box and previousDrive_ stay as they were.
      SendMessageW(Control(kDrive1), CB_SETCURSEL, i, 0);
      previousDrive_ = static_cast<int>(i);
    }
  }
}

void Form1::OnCommand(int id, int code) {
  if (IsButton(id) && code == BN_CLICKED) {
    id == kDecouper ? Decouper_Click() : Joindre_Click();
  } else if (id == kDrive1 && code == CBN_SELCHANGE) {
    Drive1_Change();
  }
}

void Form1::OnNotify(NMHDR& header) {
  if (header.idFrom == kDir1 && header.code == NM_DBLCLK) {
    PostMessageW(window_, kOpenChosenFolder, 0, 0);
  } else if (header.hwndFrom == fileTips_ && header.code == TTN_GETDISPINFOW) {
    // Kept in a member because the tooltip reads the text through the pointer after this function
    // has returned; a local string would be gone by then.
    tipText_ = CutFileName();
    reinterpret_cast<NMTTDISPINFOW&>(header).lpszText = tipText_.data();
  }
}

// The file list is narrow: a name it cuts shows in full when the mouse rests on it. (The folder
// list's tree does the same on its own.)
void Form1::CreateFileTips() {
  fileTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, nullptr, nullptr);
  // Instead of a fixed text, the tooltip asks through TTN_GETDISPINFOW each time it is about to
  // show, and OnNotify answers with the name under the mouse.
  AddTip(fileTips_, kFile1, LPSTR_TEXTCALLBACKW);
  // What each command button does.
  buttonTips_ =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                      WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, nullptr, nullptr);
  const std::wstring decouper = Wide(window_rules::kDecouperTip);
  const std::wstring joindre = Wide(window_rules::kJoindreTip);
  AddTip(buttonTips_, kDecouper, decouper.c_str());
  AddTip(buttonTips_, kJoindre, joindre.c_str());
}

void Form1::AddTip(HWND tips, ControlId id, const wchar_t* text) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The tool is identified by its window handle, not by a rectangle, so it follows the control
  // when that moves. With TTF_SUBCLASS the tooltip watches the control's mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
  tool.lpszText = const_cast<wchar_t*>(text);
  SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

int Form1::FileUnderMouse() const {
  HWND list = Control(kFile1);
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(list, &at);
  const LRESULT hit =
      SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<WORD>(at.x), at.y));
  // The low word holds the nearest entry even when the point lies outside the list; the high word
  // tells the two cases apart. -1 means that no name is under the mouse.
  return HIWORD(hit) == 0 ? LOWORD(hit) : -1;
}

// The name under the mouse when the list cuts it; empty (no tip) otherwise.
std::wstring Form1::CutFileName() const {
  HWND list = Control(kFile1);
  const int index = FileUnderMouse();
  if (index < 0) {
    return {};
  }
  std::wstring name(
      static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0)),
      L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name.data()));
  RECT item;
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  HDC dc = GetDC(list);
  // A fresh device context has the system font. Measured with that, the width would not be the one
  // the list draws, so font_ is selected first. With 2 pixels for SM_CXEDGE, a name of 118 pixels
  // needs 122 and counts as cut in an item 120 wide.
  const HGDIOBJ before = SelectObject(dc, font_);
  SIZE extent{};
  GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &extent);
  SelectObject(dc, before);
  ReleaseDC(list, dc);
  // The list leaves a few pixels of margin before the text.
  return extent.cx + GetSystemMetrics(SM_CXEDGE) * 2 > item.right - item.left ? name
                                                                              : std::wstring();
}

// Return and Enter press the focused button, as Space does; neither is the window's default.
// Return in the folder list opens the folder.
bool Form1::PreTranslate(MSG& msg) {
  if (!window_) {
    return false;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && IsChild(window_, msg.hwnd)) {
    const int id = GetDlgCtrlID(msg.hwnd);
    if (IsButton(id)) {
      SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
      return true;
    }
    if (id == kDir1) {
      OpenChosenFolder();
      return true;
    }
  }
  // Gives this ordinary window the keyboard habits of a dialog, such as Tab moving from control to
  // control.
  return IsDialogMessageW(window_, &msg) != FALSE;
}

LRESULT CALLBACK Form1::ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR form) {
  // Input that OnControlInput claims ends here and does not reach the control's own procedure.
  if (reinterpret_cast<Form1*>(form)->OnControlInput(control, message, wParam)) {
    return 0;
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(control, ControlProc, static_cast<UINT_PTR>(GetDlgCtrlID(control)));
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

// True when the control is not to see this input.
bool Form1::OnControlInput(HWND control, UINT message, WPARAM wParam) {
  // The second test catches the text field inside the size box, which is a child of it.
  const bool inCombo1 = control == Control(kCombo1) || GetParent(control) == Control(kCombo1);
  if (inCombo1 && running_) {
    // The size box is deaf during a command, so that a key pressed while the user waits cannot
    // change the size.
    switch (message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_CHAR:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_MOUSEWHEEL:
      case WM_PASTE:
      case WM_CUT:
      case WM_CLEAR:
        return true;
      default:
        // Painting, focus and the rest still pass, so the box looks as usual during a command.
        return false;
    }
  }
  // A tip for one name is not that of the next.
  if (control == Control(kFile1) && message == WM_MOUSEMOVE) {
    if (const int under = FileUnderMouse(); under != tipFor_) {
      tipFor_ = under;
      // Hides the tip now shown, so that the tooltip has to ask for the text again at the next
      // name.
      SendMessageW(fileTips_, TTM_POP, 0, 0);
    }
    return false;
  }
  // With nothing selected, the first arrow selects the entry under the caret (the first one, as
  // the list opens) instead of moving past it.
  if (control == Control(kFile1) && message == WM_KEYDOWN &&
      (wParam == VK_DOWN || wParam == VK_UP) && GetKeyState(VK_SHIFT) >= 0 &&
      GetKeyState(VK_CONTROL) >= 0 && SendMessageW(control, LB_GETCURSEL, 0, 0) == LB_ERR &&
      SendMessageW(control, LB_GETCOUNT, 0, 0) > 0) {
    const LRESULT caret = SendMessageW(control, LB_GETCARETINDEX, 0, 0);
    SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(caret >= 0 ? caret : 0), 0);
    // The key is withheld, because the list would otherwise move on from the entry just selected:
    // with the caret at 0, Down would end on the second name.
    return true;
  }
  return false;
}

void Form1::Drive1_Change() {
  const auto chosen = static_cast<int>(SendMessageW(Control(kDrive1), CB_GETCURSEL, 0, 0));
  if (chosen < 0 || chosen >= static_cast<int>(drives_.size())) {
    return;
  }
  // SetFolder changes nothing when it returns false, so putting the drive box back is all that is
  // left to do.
  if (!SetFolder(CurrentFolderOn(drives_[static_cast<std::size_t>(chosen)]))) {
    // A drive that cannot be read: back to the one shown before, the lists as they were.
    SendMessageW(Control(kDrive1), CB_SETCURSEL, static_cast<WPARAM>(previousDrive_), 0);
    return;
  }
  previousDrive_ = chosen;
}

bool Form1::SetFolder(const std::wstring& sPath) {
  // Tested before anything is touched: a path that cannot be listed leaves the tree, the file list
  // and folder_ as they were, and the callers rely on that.
  const std::optional<std::wstring> folder = ListableFolder(sPath);
  if (!folder) {
    return false;
  }
  HWND tree = Control(kDir1);
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  TreeView_DeleteAllItems(tree);
  // sPath may refer to an element of this very vector, as OpenChosenFolder passes one. From here
  // on only the copy in folder may be read.
  folderItems_.clear();
  auto add = [&](HTREEITEM parent, const std::wstring& path, const std::wstring& shown, int icon) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(shown.c_str());
    // The item's number is the index its path is about to take, since the size is read before
    // push_back. OpenChosenFolder finds the path again by this number.
    insert.item.lParam = static_cast<LPARAM>(folderItems_.size());
    insert.item.iImage = icon;
    insert.item.iSelectedImage = icon;
    folderItems_.push_back(path);
    return TreeView_InsertItem(tree, &insert);
  };
  HTREEITEM current = TVI_ROOT;
  for (const std::wstring& path : FolderChain(*folder)) {
    const std::size_t cut = path.find_last_of(L'\\');
    // A root such as "C:\" is shown whole; "C:\Users" is longer than three characters and shows as
    // "Users".
    const std::wstring shown = path.size() <= 3 ? path : path.substr(cut + 1);
    current = add(current, path, shown, 0);
  }
  for (const std::wstring& name : FoldersInside(*folder)) {
    add(current, JoinPath(folder->size() <= 3 ? folder->substr(0, 2) : *folder, name), name, 1);
  }
  // Following the first child at each level goes down the chain to the open folder, then to its
  // first subfolder, which has no items below it, and stops there.
  for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetChild(tree, item)) {
    TreeView_Expand(tree, item, TVE_EXPAND);
  }
  TreeView_SelectItem(tree, current);
  TreeView_SelectSetFirstVisible(tree, current);
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(tree, nullptr, TRUE);
  // Set before Dir1_Change, which lists the files of folder_ and takes no argument.
  folder_ = *folder;
  Dir1_Change();
  return true;
}

void Form1::OpenChosenFolder() {
  HWND tree = Control(kDir1);
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = TreeView_GetSelection(tree);
  // Without a selection the handle is null and nothing is opened.
  if (item.hItem && TreeView_GetItem(tree, &item) &&
      static_cast<std::size_t>(item.lParam) < folderItems_.size()) {
    SetFolder(folderItems_[static_cast<std::size_t>(item.lParam)]);
  }
}

void Form1::Dir1_Change() {
  HWND list = Control(kFile1);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& name : FilesInside(folder_)) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  // No file is chosen after a change of folder; SelectedFileName returns an empty name until the
  // user picks one.
  SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

bool Form1::OpenPath(const std::wstring& sPath) {
  const DWORD attributes = GetFileAttributesW(sPath.c_str());
  if (sPath.empty() || attributes == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  std::wstring full(32768, L'\0');
  full.resize(
      GetFullPathNameW(sPath.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  // Backslashes at the end go, but three characters are kept, because "C:" without its backslash
  // means the current folder of that drive and not its root.
  while (full.size() > 3 && full.back() == L'\\') {
    full.pop_back();
  }
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::size_t cut = full.find_last_of(L'\\');
  if (cut == std::wstring::npos) {
    return false;
  }
  // For "C:\a.zip" the last backslash is at 2, and three characters are kept to give "C:\". For
  // "C:\x\a.zip" it is at 4, and the folder is "C:\x".
  const std::wstring folder = isFolder ? full : full.substr(0, cut == 2 ? 3 : cut);
  if (!SetFolder(folder)) {
    return false;
  }
  ShowDriveOf(folder_);
  if (!isFolder) {
    const std::wstring name = full.substr(cut + 1);
    HWND list = Control(kFile1);
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // The exact name first; names differ in case only where the file system ignores it.
    int found = -1;
    // The second pass, which uses SameName, runs only if the first finds no identical name. Two
    // files whose names differ only in case are therefore told apart.
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
      for (int i = 0; i < count && found < 0; ++i) {
        std::wstring entry(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)),
                           L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
        if (pass == 0 ? entry == name : SameName(entry, name)) {
          found = i;
        }
      }
    }
    if (found >= 0) {
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }
  }
  // True once the folder is open, even if the file was not found in the list; nothing is selected
  // then.
  return true;
}

std::wstring Form1::SelectedFileName() const {
  HWND list = Control(kFile1);
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) {
    return {};
  }
  std::wstring name(
      static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0)),
      L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(selected),
               reinterpret_cast<LPARAM>(name.data()));
  return name;
}

std::wstring Form1::ComboText() const {
  HWND combo = Control(kCombo1);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(combo)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(combo, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Form1::Show(std::string_view sTitle, std::string_view sText) {
  // Takes away any progress shown in the caption before the box opens.
  SetCaption(std::string(window_rules::kCaption));
  showMessage_(window_, Wide(sTitle), Wide(sText));
}

void Form1::SetCaption(const std::string& sCaption) {
  SetWindowTextW(window_, Wide(sCaption).c_str());
}

void Form1::Decouper_Click() {
  if (running_) {
    return;
  }
  const std::wstring text = ComboText();
  // The checks go from the text to the file to the size: a text that is no number is reported even
  // with no file chosen, while a valid number with no file chosen ends without a message.
  if (!IsNumeric(text)) {
    Show(window_rules::kNotNumericTitle, window_rules::kNotNumeric);
    return;
  }
  const std::wstring name = SelectedFileName();
  if (name.empty()) {
    return;
  }
  const std::optional<std::int32_t> sizeKB =
      window_rules::ToSizeKB(window_rules::ToWholeNumber(AsUtf16(text)));
  if (!sizeKB) {
    Show(Fonctions::messages::kBadSizeTitle, Fonctions::messages::kBadSize);
    return;
  }
  // The path and size are copied into the command, which outlives this function on its own thread.
  // A later change of folder or selection does not affect it.
  RunCommand(window_rules::Command::kSplit,
             [sPath = Utf8(JoinPath(folder_, name)), lSizeKB = *sizeKB](Fonctions::Host& host) {
               Fonctions::SplitFile(sPath, lSizeKB, host);
             });
}

void Form1::Joindre_Click() {
  if (running_) {
    return;
  }
  const std::wstring name = SelectedFileName();
  // With nothing selected the name is empty and goes through the same test as any other.
  if (!Fonctions::NamesPieceOne(Utf8(name))) {
    Show(Fonctions::messages::kWrongFileTitle, Fonctions::messages::kWrongFile);
    return;
  }
  RunCommand(window_rules::Command::kJoin,
             [sPath = Utf8(JoinPath(folder_, name))](Fonctions::Host& host) {
               Fonctions::JoinPieces(sPath, host);
             });
}

void Form1::RunCommand(window_rules::Command kind, std::function<void(Fonctions::Host&)> command) {
  // Comes before the thread starts: it resets stop_, finished_ and the progress flags, and doing
  // so later could wipe out what the command has already written.
  BeginCommand(kind);
  try {
    command_ = std::thread([this, command] {
      CommandHost host(window_, stop_, progress_);
      command(host);
      // Set before the notice is posted and after the command has returned. WaitForCommand watches
      // this flag, because it does not dispatch posted messages.
      finished_ = true;
      PostMessageW(window_, kCommandDone, 0, 0);
    });
  } catch (const std::system_error&) {
    // The system refuses a thread (no memory, the job's limit of processes): the command runs
    // here. Its messages, sent to this thread's own window, are shown at once; the window is
    // drawn again once it has ended.
    commandHere_ = true;
    CommandHost host(window_, stop_, progress_);
    command(host);
    finished_ = true;
    commandHere_ = false;
    // No join here, as command_ holds no thread when its creation has failed.
    EndCommand();
  }
}

void Form1::BeginCommand(window_rules::Command kind) {
  running_ = true;
  stop_ = false;
  finished_ = false;
  messageShown_ = false;
  progress_.posted = false;
  progress_.onDevice = 0;
  pace_.emplace(kind, window_rules::ProgressPace::Clock::now());
  HWND focused = GetFocus();
  // Remembered so that EndCommand can give the focus back to the button that started the command;
  // null when the focus was elsewhere.
  pressed_ = focused && IsButton(GetDlgCtrlID(focused)) ? focused : nullptr;
  // Disabling the pressed button would leave the keyboard nowhere, and the size box would take
  // the arrows of a user waiting for the end.
  HWND combo = Control(kCombo1);
  if (pressed_ || (focused && (focused == combo || IsChild(combo, focused)))) {
    SetFocus(Control(kDir1));
  }
  EnableWindow(Control(kDecouper), FALSE);
  EnableWindow(Control(kJoindre), FALSE);
  // Tab now passes over the size box. It is not disabled, so it does not turn grey; OnControlInput
  // keeps the input out.
  SetWindowLongPtrW(combo, GWL_STYLE, GetWindowLongPtrW(combo, GWL_STYLE) & ~WS_TABSTOP);
}

void Form1::EndCommand() {
  HWND combo = Control(kCombo1);
  SetWindowLongPtrW(combo, GWL_STYLE, GetWindowLongPtrW(combo, GWL_STYLE) | WS_TABSTOP);
  // The buttons are enabled before the focus returns, since a disabled window cannot take it.
  EnableWindow(Control(kDecouper), TRUE);
  EnableWindow(Control(kJoindre), TRUE);
  if (pressed_) {
    SetFocus(pressed_);
  }
  SetCaption(std::string(window_rules::kCaption));
  running_ = false;
  pace_.reset();
  // Stays last: running_ is already false, so the destructor will not wait for a command, and
  // destroying the window sets window_ to null.
  if (closeAfter_ || sessionEnding_) {
    DestroyWindow(window_);
  }
}

// Waits on the window's thread for the command to end, answering what it sends meanwhile (its
// message) without giving the user's input a turn.
void Form1::WaitForCommand() {
  while (!finished_) {
    // Wakes for a sent message or after 20 ms, so that the end of the command is noticed even when
    // nothing is sent.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    MSG msg;
    // Looking into the queue is what delivers sent messages; what was posted stays there. Without
    // this call the command could wait in SendMessageW for this thread while this thread waits for
    // the command.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  command_.join();
  MSG done;
  // After the join the notice has certainly been posted, so it can be taken out here. Left in the
  // queue, it could be taken for the end of a later command.
  PeekMessageW(&done, window_, kCommandDone, kCommandDone, PM_REMOVE);
  EndCommand();
}

void Form1::OnProgress() {
  // Cleared before the counters are read: a value written after this line posts a new message, so
  // the latest progress is not missed.
  progress_.posted = false;
  if (!running_ || asking_ || messageShown_) {
    return;
  }
  // Without a value there is nothing new to show, and the caption stays.
  const std::optional<std::string> caption =
      pace_->Next(progress_.done, progress_.total, progress_.onDevice,
                  window_rules::ProgressPace::Clock::now());
  if (caption) {
    SetCaption(*caption);
  }
}

void Form1::OnClose() {
  if (!running_) {
    DestroyWindow(window_);
    return;
  }
  // A second attempt to close is ignored while the question is open or once a stop has been asked
  // for.
  if (asking_ || stop_) {
    return;
  }
  asking_ = true;
  SetCaption(std::string(window_rules::kCaption));
  const bool stop = askStop_(window_);
  asking_ = false;
  // The question runs its own message loop, so the command may have ended while it was open;
  // running_ is therefore read again. If it has ended, a yes closes the window at once.
  if (stop && running_) {
    // The command stops at its next turn and removes its temporary files; then the window
    // closes and the program ends.
    closeAfter_ = true;
    stop_ = true;
  } else if (stop) {
    DestroyWindow(window_);
  }
}

// Logging off or shutting down: the command stops without a question, and is over, its
// temporary files removed, before the system is told that the program may end.
void Form1::OnEndSession() {
  // Comes first, because WaitForCommand lets the command's messages in: with this set they are not
  // shown, and no box holds up the end of the session. EndCommand reads it too and destroys the
  // window.
  sessionEnding_ = true;
  if (running_) {
    stop_ = true;
    // A command on this thread is further down its stack (in its message box): it stops once
    // that box is closed, and the window closes after it.
    if (!commandHere_) {
      WaitForCommand();
    }
  } else {
    DestroyWindow(window_);
  }
}

}  // namespace win32_window

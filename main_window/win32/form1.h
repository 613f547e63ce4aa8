// Form1 as a native Windows window: pick a drive, a folder and a file, a piece size, and split
// the file or join its set. The controls are those of the design (Dir1, File1, ...), found by
// their ids (layout.h); a command runs on a thread of its own while the window stays live (on
// the window's when the system refuses one).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_host.h"
#include "layout.h"
#include "message_boxes.h"
#include "progress_text.h"
#include "win32_api.h"

namespace win32_window {

class Form1 {
 public:
  // Registers the window class and loads the common controls; once per process.
  static void Register(HINSTANCE instance);

  // Creates the window, hidden, and runs Form_Load.
  explicit Form1(HINSTANCE instance, ShowMessageFn showMessage = ShowInformationBox,
                 AskStopFn askStop = AskStopQuestion);
  ~Form1();
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Null once the window is destroyed.
  HWND Window() const { return window_; }
  HWND Control(ControlId id) const { return GetDlgItem(window_, id); }
  // Dir1's current path.
  const std::wstring& FolderPath() const { return folder_; }
  bool CommandRunning() const { return running_; }

  // Points the drive, folder and file lists at the folder of sPath, a file or a folder, and
  // selects the file there. False, and nothing changed, when it does not exist or its folder
  // cannot be listed.
  bool OpenPath(const std::wstring& sPath);

  // What the message loop does with msg before it dispatches it: Tab between the controls,
  // Return on a button or the folder list. True when msg is handled.
  bool PreTranslate(MSG& msg);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR form);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnControlInput(HWND control, UINT message, WPARAM wParam);
  void OnCommand(int id, int code);
  void OnNotify(NMHDR& header);
  void CreateFileTips();
  void AddTip(HWND tips, ControlId id, const wchar_t* text);
  int FileUnderMouse() const;
  std::wstring CutFileName() const;

  void CreateControls();
  void PlaceWindow();
  void PlaceControls(unsigned dpi);
  void Form_Load();
  void Drive1_Change();
  void Dir1_Change();
  void Decouper_Click();
  void Joindre_Click();

  bool SetFolder(const std::wstring& sPath);
  void OpenChosenFolder();
  void FillDrives();
  void ShowDriveOf(const std::wstring& sFolder);
  std::wstring SelectedFileName() const;
  std::wstring ComboText() const;
  void Show(std::string_view sTitle, std::string_view sText);
  void SetCaption(const std::string& sCaption);

  void RunCommand(window_rules::Command kind, std::function<void(Fonctions::Host&)> command);
  void BeginCommand(window_rules::Command kind);
  void EndCommand();
  void WaitForCommand();
  void OnProgress();
  void OnClose();
  void OnEndSession();

  ShowMessageFn showMessage_;
  AskStopFn askStop_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HFONT labelFont_ = nullptr;
  HIMAGELIST folderIcons_ = nullptr;
  HWND lastFocus_ = nullptr;
  HWND fileTips_ = nullptr;
  HWND buttonTips_ = nullptr;
  int tipFor_ = -1;
  std::wstring tipText_;

  std::wstring folder_;
  std::vector<std::wstring> folderItems_;  // the full paths of Dir1's entries, by item lParam
  std::vector<std::wstring> drives_;
  int previousDrive_ = -1;

  // Set while a command runs; a click that still reaches a handler then does nothing.
  bool running_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  // Set while the question on closing is open; set when the window is to close after the
  // command; set once the command's message is shown (no progress after it).
  bool asking_ = false;
  bool closeAfter_ = false;
  bool messageShown_ = false;
  bool sessionEnding_ = false;
  HWND pressed_ = nullptr;
  std::thread command_;
  // Set while a command runs on the window's thread, the system having refused it one.
  bool commandHere_ = false;
  SharedProgress progress_;
  std::optional<window_rules::ProgressPace> pace_;
};

}  // namespace win32_window

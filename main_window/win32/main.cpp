// morcelo.exe [FICHIER|DOSSIER]: the window, opened on that file or folder when it exists.
#include "form1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  win32_window::Form1::Register(instance);
  win32_window::Form1 form(instance);
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    if (argc > 1) {
      form.OpenPath(argv[1]);
    }
    LocalFree(argv);
  }
  ShowWindow(form.Window(), show);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!form.PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

#include <windows.h>

#include "terminal.h"
#include "windows_console.h"

namespace morcelo_cli {

void* ConsoleOf(Stream stream) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Only a console has a console mode; files, pipes and NUL do not.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

bool IsTerminal(Stream stream) {
  return ConsoleOf(stream) != nullptr;
}

}  // namespace morcelo_cli

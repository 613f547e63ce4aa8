/*
 * Finds the console behind a stream and reads from it whether a line can be redrawn and how wide
 * the window is.
 */
#include <windows.h>

#include <cstdlib>
#include <string_view>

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

bool CanRedrawLine(Stream stream) {
  const char* term = std::getenv("TERM");
  return IsTerminal(stream) && (term == nullptr || std::string_view(term) != "dumb");
}

std::optional<std::size_t> TerminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  void* const console = ConsoleOf(stream);
  // A window with its edges inverted is refused, as a negative width would turn into a huge
  // size_t.
  if (console == nullptr || !::GetConsoleScreenBufferInfo(console, &info) ||
      info.srWindow.Right < info.srWindow.Left) {
    return std::nullopt;
  }
  // Measures the visible window, not the buffer, which may be wider. Both edges count: Left 0 and
  // Right 119 give 120 columns.
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace morcelo_cli

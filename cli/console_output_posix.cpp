#include <poll.h>

#include <cstdio>

#include "console_output.h"
#include "stop_signal.h"

namespace morcelo_cli {

namespace {

// Once a stop was asked for, the program must end even when nobody takes its output (a terminal
// stopped by Ctrl-S, a pipe nobody reads): a text then waits at most this long for room, and is
// dropped after.
constexpr int kWaitAfterStopMs = 200;

std::FILE* FileOf(Stream stream) {
  return stream == Stream::kOutput ? stdout : stderr;
}

bool TakesText(std::FILE* file) {
  if (StopExitStatus() == 0) {
    return true;
  }
  // Any answer will do: room, or an error or hang-up that makes the write fail at once.
  pollfd ready{::fileno(file), POLLOUT, 0};
  return ::poll(&ready, 1, kWaitAfterStopMs) == 1;
}

}  // namespace

// A POSIX terminal takes UTF-8 bytes as they are.
void WriteText(Stream stream, std::string_view utf8) {
  std::FILE* file = FileOf(stream);
  if (TakesText(file)) {
    std::fwrite(utf8.data(), 1, utf8.size(), file);
  }
}

bool FlushOutput(Stream stream) {
  std::FILE* file = FileOf(stream);
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace morcelo_cli

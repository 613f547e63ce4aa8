/*
 * Asks the descriptor behind a stream, at each call, whether it is a terminal and how wide it is.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "terminal.h"

namespace morcelo_cli {

namespace {

int DescriptorOf(Stream stream) {
  return stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(Stream stream) {
  return ::isatty(DescriptorOf(stream)) == 1;
}

bool CanRedrawLine(Stream stream) {
  const char* term = std::getenv("TERM");
  return IsTerminal(stream) && (term == nullptr || std::string_view(term) != "dumb");
}

std::optional<std::size_t> TerminalColumns(Stream stream) {
  winsize size{};
  // A terminal that does not know its size reports 0 columns, which counts as no width.
  if (::ioctl(DescriptorOf(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
}

}  // namespace morcelo_cli

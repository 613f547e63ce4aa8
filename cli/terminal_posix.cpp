#include <unistd.h>

#include "terminal.h"

namespace morcelo_cli {

bool IsTerminal(Stream stream) {
  return ::isatty(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace morcelo_cli

// Whether a stream reaches a person at a terminal, as opposed to a file or a pipe.
#pragma once

#include "console_output.h"

namespace morcelo_cli {

bool IsTerminal(Stream stream);

}  // namespace morcelo_cli

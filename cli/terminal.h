// Whether a stream reaches a person at a terminal, as opposed to a file or a pipe, and how that
// terminal draws.
#pragma once

#include <cstddef>
#include <optional>

#include "console_output.h"

namespace morcelo_cli {

bool IsTerminal(Stream stream);

// Whether a line can be drawn again in place there: a terminal, unless TERM says it is a dumb
// one (an editor's shell buffer), which prints every carriage return as a new line.
bool CanRedrawLine(Stream stream);

// The terminal's width in columns as it is now; nothing when the stream is no terminal.
std::optional<std::size_t> TerminalColumns(Stream stream);

}  // namespace morcelo_cli

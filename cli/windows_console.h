// Which of the program's streams is a Windows console.
#pragma once

#include "console_output.h"

namespace morcelo_cli {

// The console handle behind the stream; nullptr when it goes to a file or a pipe.
void* ConsoleOf(Stream stream);

}  // namespace morcelo_cli

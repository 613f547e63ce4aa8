// The one road of every text the command line prints, so that each system can put UTF-8 text on
// its console its own way.
#pragma once

#include <string_view>

namespace morcelo_cli {

enum class Stream { kOutput, kError };

// Writes UTF-8 text as it stands, with no line end added.
void WriteText(Stream stream, std::string_view utf8);

inline void WriteLine(Stream stream, std::string_view utf8) {
  WriteText(stream, utf8);
  WriteText(stream, "\n");
}

// Pushes out what is still buffered; false when some text could not be written.
bool FlushOutput(Stream stream);

}  // namespace morcelo_cli

#include <cstdio>

#include "console_output.h"

namespace morcelo_cli {

namespace {

std::FILE* FileOf(Stream stream) {
  return stream == Stream::kOutput ? stdout : stderr;
}

}  // namespace

// A POSIX terminal takes UTF-8 bytes as they are.
void WriteText(Stream stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), FileOf(stream));
}

bool FlushOutput(Stream stream) {
  std::FILE* file = FileOf(stream);
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace morcelo_cli

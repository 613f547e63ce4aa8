// Temporary names, the same on every system: the folder's prefix for Morcelo's hidden files, 64
// random bits, ".tmp".
#include <cstdio>
#include <random>

#include "file_io.h"

namespace Fonctions::io {

namespace {

std::string RandomHex() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

}  // namespace

File File::CreateTemporary(const std::string& sFolder, std::string& sTempPath,
                           std::error_code& ec) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = sFolder + std::string(kTemporaryPrefix) + RandomHex() + ".tmp";
    File file = CreateNew(path, ec);
    if (file.IsOpen()) {
      sTempPath = std::move(path);
      return file;
    }
    if (ec != std::errc::file_exists) {
      return file;
    }
  }
  return File();  // ec still says file_exists
}

}  // namespace Fonctions::io

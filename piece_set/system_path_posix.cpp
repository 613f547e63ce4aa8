// Off Windows a file's names are all its own: links are names of the file, not spellings of one.
#include "system_path.h"

namespace Fonctions::io {

std::string FullLongPath(const std::string& sPath) {
  return sPath;
}

bool SystemTakesName(const std::string& sPath) {
  (void)sPath;
  return true;
}

bool NamesAnotherFile(const std::string& sPath) {
  (void)sPath;
  return false;
}

}  // namespace Fonctions::io

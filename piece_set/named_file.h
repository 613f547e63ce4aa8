// The file a command starts on (the split's source, piece 1 of a join or a check) and the names
// it gives, cut from the file's own full name.
#pragma once

#include <string>

#include "command_ending.h"
#include "naming.h"

namespace Fonctions {

struct NamedFile {
  std::string path;
  std::string name;  // the file-name part of path
  std::string folder;
  NameParts parts;
};

// Names cut from the path's own spelling (on Windows, no short name, no drive-relative path, no
// '/' decides where anything goes); refused when the system cannot handle the file under that
// name, and when the file-name part is too short.
StepEnding NameTheFile(const std::string& sPath, NamedFile& file);
// The same for piece 1 of a set, also refused when its own name does not end in "001": a short
// name such as "ARCHIV~1.001" may stand for "archive.001x".
StepEnding NameThePieceOne(const std::string& sPath, NamedFile& file);

// The folder a command writes to, as a folder part: sFolder when one is given (full and long on
// Windows, ending in a separator), otherwise the file's own folder.
std::string OutputFolder(const NamedFile& file, const std::string& sFolder);

// Whether two folder parts name the same folder, under whatever spelling.
bool SameFolder(const std::string& sFolder, const std::string& sOther);

}  // namespace Fonctions

// Paths as the system reads them. On Windows one file answers to many spellings: "Z:/data/b.bin",
// the drive-relative "C:b.bin", an 8.3 short name such as "PHOTOS~1.ZIP". The engine cuts names
// and forms new ones from the text of a path, so it must be given the one spelling that is the
// file's own.
#pragma once

#include <string>

namespace Fonctions::io {

// The path made full and long: on Windows, relative and drive-relative paths taken from their
// current folder, '/' turned into '\', and every short name of an existing file or folder
// replaced by its long name (a missing file keeps the name it was given). The file-name part is
// never changed by the system's own reading (which would turn "con.zip" into the console, or
// "x.zi." into "x.zi"), and a "\\?\" path, which the system takes literally, is not made full
// either. Elsewhere a path has only one reading and comes back as it was.
std::string FullLongPath(const std::string& sPath);

// Whether the system can handle a file under this path's own name: on Windows, no device
// ("con.zip"), no name that Win32 would cut ("x.zi."), no stream ("a.zip:b"), no path of the
// device namespace ("\\.\"); elsewhere every name.
bool SystemTakesName(const std::string& sPath);

// Whether an existing file answers to this path under a name of its own that is another (on
// Windows, a short name: "PHOT~K4T.001" may be "photos de vacances.001"). A file written under
// such a name would replace that other file.
bool NamesAnotherFile(const std::string& sPath);

}  // namespace Fonctions::io

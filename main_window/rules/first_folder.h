// The folder the window opens on when it is given none: the program's own, as for a portable
// copy, unless the program is installed, where the user's files are not. No toolkit here: the
// rule is the same for every window of the program.
#pragma once

#include <string>
#include <string_view>

namespace first_folder {

// Whether programs are installed in sFolder ('/' separators): under /usr, /bin, /sbin, /lib,
// /opt, /snap or /nix/store, or on Windows in a drive's "Program Files", "Program Files (x86)"
// or "Windows" folder, in any case.
bool IsInstalledProgramFolder(std::string_view sFolder);

// sProgramFolder when the user can write to it and no program is installed there, otherwise
// sHome.
std::string FirstFolder(std::string_view sProgramFolder, std::string_view sHome,
                        bool programFolderWritable);

}  // namespace first_folder

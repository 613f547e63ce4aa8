// The file names that Win32 reads as something other than a file. Kept apart from the system's
// calls, so that the rules are tried on every system.
#pragma once

#include <string_view>

namespace Fonctions {

// Whether Win32 turns this file-name part (UTF-8, without folder) into something else: a
// device (CON, PRN, AUX, NUL, COM0-9, LPT0-9 and COM/LPT with a superscript 1, 2 or 3, in any
// case, whatever follows a dot and with spaces before it: "nul.txt", "CON .zip"), a name with its
// trailing dots and spaces cut off ("x.zi."), or a stream of another file ("a.zip:b").
bool Win32RefusesName(std::string_view sName);

}  // namespace Fonctions

// Undoing a replacement of final names that did not complete: by the command itself when a
// rename fails, or by the next command in the folder when the first one died.
#pragma once

#include <string>
#include <vector>

#include "command_ending.h"
#include "replacement_journal.h"

namespace Fonctions {

// Gives every final name in sFolder its earlier file back from its backup, and takes the new
// file away from a name that had none; piece 1 (names.front()) last, so that its header never
// announces pieces of another set. Whatever is already undone, or was never done, is left as
// it is, so that undoing twice is undoing once. False when some name could not be given back
// (failedName names the first, without folder); every other name still is.
bool RollBack(const std::string& sFolder, const std::vector<ReplacedName>& names,
              std::string& failedName);

// What a command does first once it holds its folder: rolls back every complete journal a dead
// command of this user's left there while its names still hold what that command left (a stale
// one is only removed), then removes every hidden file of this user's dead commands
// (temporaries, backups, journals); silently. Another user's hidden files, and anything under a
// hidden name that is no regular file of one link, are left alone. A failure to put an earlier
// file back ends the command, and leaves the journal and its backups for the next one.
StepEnding RecoverFolder(const std::string& sFolder);

// The journals of this user's dead commands in sFolder, by name: in a folder that cannot be
// locked, a command that finds one cannot tell a dead command's from a running one's.
std::vector<std::string> OwnJournalsIn(const std::string& sFolder);

}  // namespace Fonctions

// How the journal tells a command's new file under a final name where file numbers do not last.
// On FAT and exFAT a file's number is the place of its folder entry: a rename to a name of
// another length moves the entry, a remount numbers the files anew. What a rename keeps there
// is the file's length and the time its data were last written. Not its creation time: Windows
// gives a file created or renamed onto a name freed a moment before the freed file's creation
// time (name tunnelling).
#pragma once

#include <optional>
#include <string>

#include "replacement_journal.h"

namespace Fonctions::io {

// Whether the volume that holds sFolder keeps a file's number across renames and remounts;
// true when the system does not say.
bool KeepsFileNumbers(const std::string& sFolder);

// The stamp of the file at sPath; nothing when it cannot be examined.
std::optional<FileStamp> StampOf(const std::string& sPath);

// Whether a stamp read now is the one recorded: the same length, and a last write within the
// two seconds to which FAT keeps it (the time in memory may be finer than the one on the disk).
bool SameStamp(const FileStamp& recorded, const FileStamp& now);

}  // namespace Fonctions::io

// The steps a split and a join share: taking the folder, checking a final name before anything is
// written, and putting the outputs in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_ending.h"
#include "file_io.h"
#include "pending_outputs.h"

namespace Fonctions {

// The first step of every command, before it reads anything: the folder's lock, refused when
// another command holds it; then, holding it, the recovery of what a dead command left there.
// Where the folder offers no lock the command recovers nothing, since another command might be
// running there: it is refused when a journal of this user's is there (a dead command's, or a
// running one's), and otherwise runs without the lock, telling the host so.
StepEnding HoldFolder(const std::string& sFolder, io::FolderLock& lock, Host& host);
// The same for a command that only reads: it shares the folder with other readers, is refused
// while a command that writes holds it, and recovers nothing, since it writes nothing.
StepEnding HoldFolderToRead(const std::string& sFolder, io::FolderLock& lock);

// Refuses, before anything is written, a final name (a full path in sFolder) longer than the
// folder's file system allows.
StepEnding CheckNameLength(const std::string& sFolder, const std::string& sFinalPath);
// Refuses a final name (a full path) that the system cannot handle (see SystemTakesName), one
// that a folder holds, whose rename would fail only once other names are in place, or that
// answers for another file under a name of its own (on Windows, a short name: "PHOT~K4T.001"
// may be "photos de vacances.001"), which the rename would replace.
StepEnding CheckFinalName(const std::string& sFinalPath);
// The same, for a name whose entry the caller has looked at already (nothing: none there).
StepEnding CheckFinalName(const std::string& sFinalPath, const std::optional<io::Entry>& entry);

// A file a command will create: its name, without folder, and its length.
struct NewFile {
  std::string name;
  std::uint64_t length = 0;
};

// Refuses, before anything is written, new files that cannot be written whole in sFolder: one
// longer than the process may write (ulimit -f) or than its file system holds (FAT's 4 GiB),
// with "écriture impossible"; all of them together more than the room the file system has left,
// where it tells that soundly (io::RoomIn), with "espace insuffisant". A file the command
// replaces leaves no room to count on: it is kept until the new ones are in place. `reserve`
// tells whether each new file is to be given its room as it is created (io::Room::reserves).
StepEnding CheckRoom(const std::string& sFolder, const std::vector<NewFile>& files, bool& reserve);

// The last step: every output in place, or every earlier file as it was.
StepEnding PutInPlace(PendingOutputs& outputs);

}  // namespace Fonctions

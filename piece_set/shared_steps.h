// The steps a split and a join share: taking the folder, checking a final name before anything is
// written, and putting the outputs in place.
#pragma once

#include <string>

#include "command_ending.h"
#include "file_io.h"
#include "pending_outputs.h"

namespace Fonctions {

// The first step of every command, before it reads anything: the folder's lock, refused when
// another command holds it; then, holding it, the recovery of what a dead command left there.
// Where the folder offers no lock the command runs without one, and recovers nothing, since
// another command might be running there.
StepEnding HoldFolder(const std::string& sFolder, io::FolderLock& lock);

// Refuses, before anything is written, a final name (a full path in sFolder) longer than the
// folder's file system allows.
StepEnding CheckNameLength(const std::string& sFolder, const std::string& sFinalPath);
// Refuses a final name (a full path) that a folder holds, whose rename would fail only once other
// names are in place, or that answers for another file under a name of its own (on Windows, a
// short name: "PHOT~K4T.001" may be "photos de vacances.001"), which the rename would replace.
StepEnding CheckFinalName(const std::string& sFinalPath);

// The last step: every output in place, or every earlier file as it was.
StepEnding PutInPlace(PendingOutputs& outputs);

}  // namespace Fonctions

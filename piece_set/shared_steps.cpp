/*
 * Steps shared by operations on a folder: taking its lock, checking names and room, and putting
 * finished outputs in place. Each returns the ending that stops the operation, or nothing when the
 * caller may go on. The checks end in a refusal, a failed commit in a failure. The lock goes into
 * the caller's object, so it outlasts the call.
 */
#include "shared_steps.h"

#include <algorithm>

#include "messages.h"
#include "naming.h"
#include "process_limits.h"
#include "roll_back.h"
#include "system_path.h"

namespace Fonctions {

namespace msg = messages;

StepEnding HoldFolder(const std::string& sFolder, io::FolderLock& lock, Host& host) {
  lock = io::FolderLock::Take(sFolder);
  switch (lock.state()) {
    case io::FolderLock::State::kBusy:
      return Ending::Refused(msg::kBusyTitle, msg::kBusy);
    case io::FolderLock::State::kUnavailable:
      // Without a lock, a journal found here refuses the operation; otherwise it goes on after a
      // notice, and RecoverFolder is not run.
      if (!OwnJournalsIn(sFolder).empty()) {
        return Ending::Refused(msg::kBusyTitle, msg::kBusy);
      }
      host.ShowNotice(std::string(msg::kUnlockedTitle), std::string(msg::kUnlocked));
      return std::nullopt;
    case io::FolderLock::State::kHeld:
      break;
  }
  return RecoverFolder(sFolder);
}

// Only a busy folder refuses; an unavailable lock passes without a notice, and nothing is
// recovered.
StepEnding HoldFolderToRead(const std::string& sFolder, io::FolderLock& lock) {
  lock = io::FolderLock::TakeToRead(sFolder);
  if (lock.state() == io::FolderLock::State::kBusy) {
    return Ending::Refused(msg::kBusyTitle, msg::kBusy);
  }
  return std::nullopt;
}

StepEnding CheckNameLength(const std::string& sFolder, const std::string& sFinalPath) {
  const std::string name = SplitPath(sFinalPath, true);
  if (!io::NameFits(sFolder, name)) {
    return Ending::Refused(msg::kNameTooLongTitle, msg::NameTooLong(name));
  }
  return std::nullopt;
}

StepEnding CheckFinalName(const std::string& sFinalPath) {
  return CheckFinalName(sFinalPath, io::LookAt(sFinalPath));
}

StepEnding CheckFinalName(const std::string& sFinalPath, const std::optional<io::Entry>& entry) {
  if (!io::SystemTakesName(sFinalPath)) {
    return Ending::Refused(msg::kBadNameTitle, msg::BadName(SplitPath(sFinalPath, true)));
  }
  if ((entry && entry->folder) || io::NamesAnotherFile(sFinalPath)) {
    return Ending::Refused(msg::kUnwritableTitle, msg::Unwritable(SplitPath(sFinalPath, true)));
  }
  return std::nullopt;
}

StepEnding CheckRoom(const std::string& sFolder, const std::vector<NewFile>& files, bool& reserve) {
  const std::optional<io::Room> room = io::RoomIn(sFolder);
  reserve = room && room->reserves;
  // The process's own limit applies even when the room is unknown; a limit that is absent refuses
  // nothing.
  for (const std::optional<std::uint64_t> largest :
       {io::FileSizeLimit(), room ? room->largestFile : std::nullopt}) {
    for (const NewFile& file : files) {
      if (largest && file.length > *largest) {
        return Ending::Refused(msg::kUnwritableTitle, msg::Unwritable(file.name));
      }
    }
  }
  if (!room) {
    return std::nullopt;
  }
  // Rounds up to whole units: with a unit of 4096, 4097 bytes take 2 and an empty file 0.
  auto units = [&](std::uint64_t length) { return (length + room->unit - 1) / room->unit; };
  // Several files are put in place through a journal of one unit or so.
  std::uint64_t needed = files.size() > 1 ? 1 : 0;
  for (const NewFile& file : files) {
    needed += units(file.length);
  }
  // Compared in units, with the free space rounded down, since a partial unit can hold no file
  // data.
  if (needed > room->free / room->unit) {
    return Ending::Refused(msg::kNoRoomTitle, msg::NoRoom(needed * room->unit, room->free));
  }
  return std::nullopt;
}

StepEnding PutInPlace(PendingOutputs& outputs) {
  std::string failed;
  // On failure, Commit's argument supplies the path whose last part the message names.
  if (!outputs.Commit(failed)) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(SplitPath(failed, true)));
  }
  return std::nullopt;
}

}  // namespace Fonctions

#include "shared_steps.h"

#include <algorithm>
#include <chrono>
#include <memory>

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
  if (io::IsFolder(sFinalPath) || io::NamesAnotherFile(sFinalPath)) {
    return Ending::Refused(msg::kUnwritableTitle, msg::Unwritable(SplitPath(sFinalPath, true)));
  }
  return std::nullopt;
}

StepEnding CheckRoom(const std::string& sFolder, const std::vector<NewFile>& files, bool& reserve) {
  const std::optional<io::Room> room = io::RoomIn(sFolder);
  reserve = room && room->reserves;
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
  auto units = [&](std::uint64_t length) { return (length + room->unit - 1) / room->unit; };
  // Several files are put in place through a journal of one unit or so.
  std::uint64_t needed = files.size() > 1 ? 1 : 0;
  for (const NewFile& file : files) {
    needed += units(file.length);
  }
  if (needed > room->free / room->unit) {
    return Ending::Refused(msg::kNoRoomTitle, msg::NoRoom(needed * room->unit, room->free));
  }
  return std::nullopt;
}

StepEnding PutInPlace(PendingOutputs& outputs) {
  std::string failed;
  if (!outputs.Commit(failed)) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(SplitPath(failed, true)));
  }
  return std::nullopt;
}

bool AwaitHashing(PieceHashing& hashing, std::size_t atMost, const HashingTurn& turn) {
  constexpr std::chrono::milliseconds kTurnEvery{100};
  while (!hashing.WaitUntilUnfinished(atMost, kTurnEvery)) {
    if (!turn()) {
      hashing.Cancel();
      return false;
    }
  }
  return true;
}

Handover HandOverWhole(PieceHashing& hashing, io::File& file, std::uint64_t length,
                       const HashingTurn& turn) {
  constexpr std::size_t kChunk = std::size_t{512} << 10;
  for (std::uint64_t at = 0; at < length;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - at));
    std::unique_ptr<char[]> bytes(new char[size]);
    std::error_code ec;
    const std::size_t got = file.ReadAt(bytes.get(), size, at, ec);
    if (ec == std::errc::interrupted) {
      hashing.Cancel();
      return Handover::kStopped;
    }
    if (ec || got < size) {
      return Handover::kUnreadable;
    }
    if (!hashing.AddBytes(std::move(bytes), got)) {
      return Handover::kHashingFailed;
    }
    at += got;
    if (!turn()) {
      hashing.Cancel();
      return Handover::kStopped;
    }
  }
  return Handover::kDone;
}

}  // namespace Fonctions

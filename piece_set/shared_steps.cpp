#include "shared_steps.h"

#include "messages.h"
#include "naming.h"
#include "roll_back.h"
#include "system_path.h"

namespace Fonctions {

namespace msg = messages;

StepEnding HoldFolder(const std::string& sFolder, io::FolderLock& lock) {
  lock = io::FolderLock::Take(sFolder);
  switch (lock.state()) {
    case io::FolderLock::State::kBusy:
      return Ending::Refused(msg::kBusyTitle, msg::kBusy);
    case io::FolderLock::State::kUnavailable:
      return std::nullopt;
    case io::FolderLock::State::kHeld:
      break;
  }
  return RecoverFolder(sFolder);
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

StepEnding PutInPlace(PendingOutputs& outputs) {
  std::string failed;
  if (!outputs.Commit(failed)) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(SplitPath(failed, true)));
  }
  return std::nullopt;
}

}  // namespace Fonctions

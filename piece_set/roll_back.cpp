#include "roll_back.h"

#include <algorithm>

#include "file_io.h"
#include "file_stamp.h"
#include "messages.h"
#include "naming.h"

namespace Fonctions {

namespace {

// A journal lists at most 999 pieces and one list, each under a name of at most a few hundred
// bytes: anything much longer is no journal of Morcelo's.
constexpr std::uint64_t kLongestJournal = std::uint64_t{4} << 20;

// Whether the final name holds the file the command put there: the same number, or, where the
// journal gives a stamp instead, the same stamp.
bool HoldsTheNewFile(const std::string& sFinalPath, const ReplacedName& name) {
  if (name.newStamp) {
    const std::optional<FileStamp> now = io::StampOf(sFinalPath);
    return now && io::SameStamp(*name.newStamp, *now);
  }
  const std::optional<io::FileIdentity> current = io::IdentityOf(sFinalPath);
  return name.newFile && current && current->number == *name.newFile;
}

bool GiveBack(const std::string& sFolder, const ReplacedName& name) {
  const std::string finalPath = sFolder + name.final;
  std::error_code ec;
  if (!name.backup.empty()) {
    const std::string backupPath = sFolder + name.backup;
    if (!io::Exists(backupPath)) {
      return true;  // never made (the name was not reached), or already put back
    }
    const std::optional<io::FileIdentity> kept = io::IdentityOf(backupPath);
    if (kept && kept == io::IdentityOf(finalPath)) {
      // A second link to the file that the final name still holds: only the link goes. Should
      // that fail, it is one more hidden file for the next recovery.
      io::Remove(backupPath, ec);
      return true;
    }
    return io::Move(backupPath, finalPath, ec);
  }
  if (HoldsTheNewFile(finalPath, name)) {
    return io::Remove(finalPath, ec);
  }
  return true;
}

// Whether the replacement a journal of this user's describes may still be undone by its names:
// every backup still there is a plain file of one name, or a second name of the file its final
// name holds (a name the dead command never reached); and every final name whose backup is
// still there holds what the dead command left: its new file, nothing (the earlier file moved
// aside), or that earlier file. Anything else came after the command died (a later command in
// a folder that could not be locked, a file planted under a name the journal gives): undoing
// would put old files over it. A backup need not be this user's: the earlier file it keeps may
// be another's, which this user could replace (in a folder of its own, or as root).
bool StillAsLeft(const std::string& sFolder, const ReplacedName& name) {
  const std::string backupPath = sFolder + name.backup;
  if (name.backup.empty() || !io::Exists(backupPath)) {
    return true;  // nothing to put back; a new file is only removed under its own number
  }
  const std::string finalPath = sFolder + name.final;
  const std::optional<io::FileIdentity> kept = io::IdentityOf(backupPath);
  const std::optional<io::FileIdentity> current = io::IdentityOf(finalPath);
  if (kept && current && *kept == *current) {
    return true;
  }
  if (!io::IsFileOfOneName(backupPath)) {
    return false;
  }
  if (!current) {
    return true;  // moved aside; or a name whose file the system cannot identify
  }
  return HoldsTheNewFile(finalPath, name);
}

enum class JournalRead { kRead, kNotOwn, kUnreadable };

// The whole journal, when it is this user's own and can be read.
JournalRead ReadOwnJournal(const std::string& sPath, std::string& text) {
  std::error_code ec;
  io::File file = io::File::OpenOwnHidden(sPath, ec);
  if (!file.IsOpen()) {
    // Replaced by something else since it was listed, or gone: nothing of this user's.
    return ec == std::errc::permission_denied || ec == std::errc::no_such_file_or_directory
               ? JournalRead::kNotOwn
               : JournalRead::kUnreadable;
  }
  const std::uint64_t length = file.Length(ec);
  if (ec) {
    return JournalRead::kUnreadable;
  }
  text.assign(static_cast<std::size_t>(std::min(length, kLongestJournal)), '\0');
  text.resize(file.ReadAt(text.data(), text.size(), 0, ec));
  return ec ? JournalRead::kUnreadable : JournalRead::kRead;
}

}  // namespace

bool RollBack(const std::string& sFolder, const std::vector<ReplacedName>& names,
              std::string& failedName) {
  bool all = true;
  auto giveBack = [&](const ReplacedName& name) {
    if (!GiveBack(sFolder, name) && all) {
      failedName = name.final;
      all = false;
    }
  };
  for (std::size_t i = 1; i < names.size(); ++i) {
    giveBack(names[i]);
  }
  if (!names.empty()) {
    giveBack(names.front());
  }
  return all;
}

std::vector<std::string> OwnJournalsIn(const std::string& sFolder) {
  std::error_code ec;
  std::vector<std::string> journals;
  for (const std::string& name : io::HiddenNamesIn(sFolder, ec)) {
    if (io::HiddenKindOf(name) == io::HiddenKind::kJournal && io::IsOwnHiddenFile(sFolder + name)) {
      journals.push_back(name);
    }
  }
  return journals;
}

StepEnding RecoverFolder(const std::string& sFolder) {
  std::error_code ec;
  const std::vector<std::string> hidden = io::HiddenNamesIn(sFolder, ec);
  if (ec) {
    return std::nullopt;  // a folder that cannot be listed: the command's own checks say why
  }
  std::vector<std::string> journals;
  std::vector<std::string> others;
  for (const std::string& name : hidden) {
    const std::optional<io::HiddenKind> kind = io::HiddenKindOf(name);
    if (!kind || !io::IsOwnHiddenFile(sFolder + name)) {
      continue;  // another user's, or no file of a command's: left alone
    }
    if (kind == io::HiddenKind::kJournal) {
      journals.push_back(name);
    } else {
      others.push_back(name);
    }
  }
  std::vector<std::string> restored;  // the final names given back their earlier files
  for (const std::string& journal : journals) {
    std::string text;
    switch (ReadOwnJournal(sFolder + journal, text)) {
      case JournalRead::kRead:
        break;
      case JournalRead::kNotOwn:
        continue;
      case JournalRead::kUnreadable:
        // Unread, it might still be the only way back to the earlier files: it stays.
        return Ending::Failed(messages::kUnreadableTitle, messages::Unreadable(journal));
    }
    // A journal cut short was being written when its command died, before any rename.
    const std::optional<std::vector<ReplacedName>> names = ParseJournal(text);
    if (!names || !std::all_of(names->begin(), names->end(), [&](const ReplacedName& name) {
          return StillAsLeft(sFolder, name);
        })) {
      continue;  // nothing to undo, or stale: removed below without touching any name
    }
    std::string failed;
    if (!RollBack(sFolder, *names, failed)) {
      return Ending::Failed(messages::kUnwritableTitle, messages::Unwritable(failed));
    }
    for (const ReplacedName& name : *names) {
      restored.push_back(sFolder + name.final);
    }
  }
  if (!restored.empty() && !io::FlushRenames(sFolder, restored, ec)) {
    return Ending::Failed(messages::kUnwritableTitle,
                          messages::Unwritable(SplitPath(restored.front(), true)));
  }
  // The journals go last: until then a new kill leaves the same recovery to do again. One that
  // stays is removed by the next command.
  for (const std::string& name : others) {
    io::Remove(sFolder + name, ec);
  }
  for (const std::string& name : journals) {
    io::Remove(sFolder + name, ec);
  }
  return std::nullopt;
}

}  // namespace Fonctions

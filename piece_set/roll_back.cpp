#include "roll_back.h"

#include <algorithm>

#include "file_io.h"
#include "messages.h"
#include "naming.h"

namespace Fonctions {

namespace {

// A journal lists at most 999 pieces and one list, each under a name of at most a few hundred
// bytes: anything much longer is no journal of Morcelo's.
constexpr std::uint64_t kLongestJournal = std::uint64_t{4} << 20;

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
  if (name.newFile) {
    const std::optional<io::FileIdentity> current = io::IdentityOf(finalPath);
    if (current && FileNumber{current->index, current->indexHigh} == *name.newFile) {
      return io::Remove(finalPath, ec);
    }
  }
  return true;
}

// The whole file, when it can be read; nothing otherwise.
std::optional<std::string> ReadSmallFile(const std::string& sPath) {
  std::error_code ec;
  io::File file = io::File::OpenForReading(sPath, ec);
  const std::uint64_t length = file.IsOpen() ? file.Length(ec) : 0;
  if (!file.IsOpen() || ec) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(std::min(length, kLongestJournal)), '\0');
  text.resize(file.ReadAt(text.data(), text.size(), 0, ec));
  if (ec) {
    return std::nullopt;
  }
  return text;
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
    if (kind) {
      (kind == io::HiddenKind::kJournal ? journals : others).push_back(name);
    }
  }
  std::vector<std::string> restored;  // the final names given back their earlier files
  for (const std::string& journal : journals) {
    const std::optional<std::string> text = ReadSmallFile(sFolder + journal);
    if (!text) {
      // Unread, it might still be the only way back to the earlier files: it stays.
      return Ending::Failed(messages::kUnreadableTitle, messages::Unreadable(journal));
    }
    // A journal cut short was being written when its command died, before any rename.
    const std::optional<std::vector<ReplacedName>> names = ParseJournal(*text);
    std::string failed;
    if (names && !RollBack(sFolder, *names, failed)) {
      return Ending::Failed(messages::kUnwritableTitle, messages::Unwritable(failed));
    }
    for (const ReplacedName& name : names ? *names : std::vector<ReplacedName>{}) {
      restored.push_back(sFolder + name.final);
    }
  }
  if (!restored.empty() && !io::FlushRenames(sFolder, restored, ec)) {
    return Ending::Failed(messages::kUnwritableTitle,
                          messages::Unwritable(SplitPath(restored.front(), true)));
  }
  // The journals go last: until then a new kill leaves the same recovery to do again.
  for (const std::vector<std::string>* names : {&others, &journals}) {
    for (const std::string& name : *names) {
      io::Remove(sFolder + name, ec);  // one that stays is removed by the next command
    }
  }
  return std::nullopt;
}

}  // namespace Fonctions

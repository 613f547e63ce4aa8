#include "pending_outputs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "file_stamp.h"
#include "mark_of_the_web.h"
#include "naming.h"
#include "process_limits.h"
#include "roll_back.h"
#include "worker_threads.h"

namespace Fonctions {

namespace {

// A backup name that nothing holds yet; the folder's lock keeps other commands from taking it.
std::string UnusedBackupName(const std::string& sFolder) {
  for (;;) {
    std::string name = io::NewHiddenName(io::HiddenKind::kBackup);
    if (!io::Exists(sFolder + name)) {
      return name;
    }
  }
}

}  // namespace

std::vector<std::string> PendingOutputs::FinalPaths(
    const std::vector<Placement>& placements) const {
  std::vector<std::string> paths;
  for (const Placement& placement : placements) {
    paths.push_back(folder_ + placement.name.final);
  }
  return paths;
}

PendingOutputs::~PendingOutputs() {
  Discard();
  if (raisedFrom_) {
    io::RestoreOpenFileLimit(*raisedFrom_);
  }
}

io::File PendingOutputs::KeeperOf(const io::File& file) {
  // Half the files the process may open, the rest left to the copy's own files, the flush
  // batches and the host; past that the limit is raised where the system allows it.
  if (!openFileLimit_) {
    openFileLimit_ = io::OpenFileLimit();
  }
  const std::optional<std::uint64_t> limit = *openFileLimit_;
  if (limit && keepers_ + 1 > *limit / 2) {
    const std::optional<std::uint64_t> before = io::RaiseOpenFileLimit(*limit * 2);
    if (!before) {
      return io::File();
    }
    raisedFrom_ = raisedFrom_.value_or(*before);
    openFileLimit_ = io::OpenFileLimit();
  }
  std::error_code ec;
  io::File keeper = file.Duplicate(ec);
  keepers_ += keeper.IsOpen() ? 1 : 0;
  return keeper;
}

void PendingOutputs::Expect(std::size_t outputs) {
  if (!openFileLimit_) {
    openFileLimit_ = io::OpenFileLimit();
  }
  const std::uint64_t keepers = keepers_ + outputs;
  if (const std::optional<std::uint64_t> limit = *openFileLimit_; limit && keepers > *limit / 2) {
    // As KeeperOf would raise it, in one step.
    std::uint64_t wanted = std::max<std::uint64_t>(*limit, 1);
    while (keepers > wanted / 2) {
      wanted *= 2;
    }
    if (const std::optional<std::uint64_t> before = io::RaiseOpenFileLimit(wanted)) {
      raisedFrom_ = raisedFrom_.value_or(*before);
      openFileLimit_ = io::OpenFileLimit();
    }
  }
  // Besides the outputs and their keepers: the watch's handles of them, the host's files. A few
  // files fit the table a process starts with; growing it while the window's threads run would
  // cost them a wait for nothing.
  constexpr std::uint64_t kOthers = 64;
  if (keepers + outputs > kOthers) {
    io::MakeRoomForOpenFiles(keepers + outputs + kOthers);
  }
}

io::File PendingOutputs::Create(const std::string& sFinalPath, std::error_code& ec,
                                bool finalHeldNothing) {
  std::string temporary;
  io::File file = io::File::CreateTransient(folder_, temporary, ec, permissions_);
  if (!file.IsOpen()) {
    return file;
  }
  const std::optional<io::FileIdentity> identity = file.Identity();
  std::optional<io::FileNumber> number;
  if (identity) {
    number = identity->number;
  }
  Output output{std::move(temporary), sFinalPath, number, io::File(), finalHeldNothing};
  if (output.temporary.empty()) {
    output.keeper = KeeperOf(file);
    // Without a second handle the file would go with the caller's: it is named now.
    if (!output.keeper.IsOpen() && !file.Keep(folder_, output.temporary, ec)) {
      return io::File();
    }
  }
  outputs_.push_back(std::move(output));
  return file;
}

void PendingOutputs::MarkLike(const std::string& sPath) {
  mark_ = io::MarkOfTheWeb(sPath);
}

void PendingOutputs::RemoveOnCommit(const std::string& sFinalPath) {
  removals_.push_back(sFinalPath);
}

void PendingOutputs::Discard() {
  for (const Output& output : outputs_) {
    std::error_code ignored;  // a temporary that cannot be removed is left to the next recovery
    if (!output.temporary.empty()) {
      io::Remove(output.temporary, ignored);
    }
  }
  outputs_.clear();  // and with them the keepers: a file without a name goes with its last one
  keepers_ = 0;
}

namespace {

// Below this many files without a name, one thread names them sooner than several can start.
constexpr std::size_t kNamedAlone = 64;
constexpr unsigned kMostNamers = 4;

}  // namespace

std::optional<std::size_t> PendingOutputs::NameUnnamed(const std::vector<Output*>& unnamed) {
  // Most of a name given to a file without one is the lookup of its entry in /proc (12 us of
  // 13 measured here), which threads do side by side: a thousand files took 13 ms on one, 6 on
  // four.
  enum : char { kNotTried, kNamed, kFailed };
  std::vector<char> state(unnamed.size(), kNotTried);
  std::atomic<bool> failed{false};
  std::exception_ptr exception;
  std::mutex exceptionMutex;
  auto nameEvery = [&](std::size_t first, std::size_t step) {
    try {
      for (std::size_t i = first; i < unnamed.size() && !failed; i += step) {
        std::error_code ec;
        const bool kept = unnamed[i]->keeper.Keep(folder_, unnamed[i]->temporary, ec);
        state[i] = kept ? kNamed : kFailed;
        if (!kept) {
          failed = true;
        }
      }
    } catch (...) {
      const std::lock_guard lock(exceptionMutex);
      exception = std::current_exception();
      failed = true;
    }
  };
  const unsigned namers =
      unnamed.size() < kNamedAlone ? 1 : std::min(AllowedProcessors(), kMostNamers);
  std::vector<std::thread> threads;
  unsigned started = 1;
  for (; started < namers; ++started) {
    try {
      threads.push_back(
          StartWorkerThread([&nameEvery, started, namers] { nameEvery(started, namers); }));
    } catch (const std::system_error&) {
      break;  // the calling thread names the rest
    }
  }
  nameEvery(0, namers);
  for (unsigned left = started; left < namers; ++left) {
    nameEvery(left, namers);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (exception) {
    std::rethrow_exception(exception);
  }
  const auto first = std::find(state.begin(), state.end(), kFailed);
  if (first == state.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(first - state.begin());
}

void PendingOutputs::ChooseLinksInPlace() {
  // One link instead of a hidden name and a rename: the journal needs the file's number only,
  // and a recovery takes the new file away from a name that had none by that number.
  if (!io::File::KeepsAsAnyName() || stampNewFiles_ || mark_ || !io::KeepsFileNumbers(folder_)) {
    return;
  }
  for (Output& output : outputs_) {
    output.linkedInPlace = output.finalHeldNothing && output.temporary.empty() &&
                           output.keeper.IsOpen() && output.number.has_value();
  }
}

bool PendingOutputs::NameAll(std::string& failedFinalPath) {
  std::vector<Output*> unnamed;
  for (Output& output : outputs_) {
    if (output.keeper.IsOpen() && !output.linkedInPlace) {
      unnamed.push_back(&output);
    }
  }
  if (const std::optional<std::size_t> failed = NameUnnamed(unnamed)) {
    failedFinalPath = unnamed[*failed]->final;
    return false;
  }
  keepers_ = 0;
  for (Output& output : outputs_) {
    if (output.linkedInPlace) {
      ++keepers_;
      continue;  // its only hold until step 3
    }
    // A second handle of a file its writer flushed and closed: nothing of its data waits on it.
    output.keeper = io::File();
    if (mark_) {
      // Only a named file takes a stream. A volume that refuses it gets the file without it, as
      // a copy by Explorer does.
      io::GiveMarkOfTheWeb(output.temporary, *mark_);
    }
  }
  return true;
}

bool PendingOutputs::Commit(std::string& failedFinalPath) {
  if (outputs_.empty()) {
    return removals_.empty();  // a removal comes only with outputs to put in place
  }
  const bool single = outputs_.size() == 1 && removals_.empty();
  if (!single) {
    ChooseLinksInPlace();
  }
  if (!NameAll(failedFinalPath)) {
    Discard();
    return false;
  }
  if (single) {
    std::optional<bool> alone = PutAloneInPlace(failedFinalPath);
    if (alone) {
      return *alone;
    }
  }
  const std::vector<Placement> placements = PlanBackups();
  if (!WriteJournal(placements)) {
    failedFinalPath = outputs_.front().final;
    RemoveBackups(placements);  // so far only links: every final name still holds its file
    Discard();
    return false;
  }
  if (!Replace(placements, failedFinalPath)) {
    Undo(placements);
    Discard();
    return false;
  }
  RemoveBackups(placements);
  outputs_.clear();
  return true;
}

std::optional<bool> PendingOutputs::PutAloneInPlace(std::string& failedFinalPath) {
  const std::string temporary = outputs_.front().temporary;
  const std::string final = outputs_.front().final;
  failedFinalPath = final;
  std::error_code ec;
  std::string backup;
  if (io::Exists(final)) {
    for (int attempt = 0; attempt < 100 && backup.empty(); ++attempt) {
      std::string name = folder_ + io::NewHiddenName(io::HiddenKind::kBackup);
      if (io::LinkTo(final, name, ec)) {
        backup = std::move(name);
      } else if (ec != std::errc::file_exists) {
        return std::nullopt;  // no links here: through a journal instead
      }
    }
    if (backup.empty()) {
      return std::nullopt;
    }
  }
  if (!io::Replace(temporary, final, ec)) {
    if (!backup.empty()) {
      io::Remove(backup, ec);  // a second name of the file the final name still holds
    }
    Discard();
    return false;
  }
  outputs_.clear();
  if (!io::FlushRenames(folder_, {final}, ec)) {
    // As before: the earlier file under its name again, or no file there.
    const bool undone = backup.empty() ? io::Remove(final, ec) : io::Move(backup, final, ec);
    if (undone) {
      io::FlushRenames(folder_, {final}, ec);  // it failed once; the failure is told either way
    }
    return false;
  }
  if (!backup.empty()) {
    io::Remove(backup, ec);  // should it stay, the next command's recovery removes it
  }
  return true;
}

std::vector<PendingOutputs::Placement> PendingOutputs::PlanBackups() {
  // Journal order: piece 1 first, then the names only removed, then the other outputs.
  std::vector<Placement> placements;
  auto add = [&](Output& output) {
    placements.push_back({{SplitPath(output.final, true), "", output.number},
                          output.temporary,
                          false,
                          output.linkedInPlace ? &output.keeper : nullptr});
  };
  add(outputs_.front());
  for (const std::string& removal : removals_) {
    if (io::Exists(removal)) {
      placements.push_back({{SplitPath(removal, true), "", std::nullopt}, "", false});
    }
  }
  for (std::size_t i = 1; i < outputs_.size(); ++i) {
    add(outputs_[i]);
  }

  // Where numbers do not last, the stamps of the new files, whose data are all written by now.
  if (stampNewFiles_ || !io::KeepsFileNumbers(folder_)) {
    for (Placement& placement : placements) {
      const std::optional<FileStamp> stamp =
          placement.temporary.empty() ? std::nullopt : io::StampOf(placement.temporary);
      if (stamp) {
        placement.name.newStamp = stamp;
        placement.name.newFile.reset();
      }
    }
  }
  for (std::size_t i = 0; i < placements.size(); ++i) {
    Placement& placement = placements[i];
    const std::string finalPath = folder_ + placement.name.final;
    // A name linked in place held nothing; should a file appear there, the link fails on it.
    if (placement.unnamed != nullptr || !io::Exists(finalPath)) {
      continue;
    }
    // Piece 1 and a name only removed leave their names before the others change; any other
    // name keeps its earlier file until the new one replaces it in one rename.
    if (i > 0 && !placement.temporary.empty()) {
      for (int attempt = 0; attempt < 100 && !placement.linked; ++attempt) {
        std::string name = io::NewHiddenName(io::HiddenKind::kBackup);
        std::error_code ec;
        if (io::LinkTo(finalPath, folder_ + name, ec)) {
          placement.name.backup = std::move(name);
          placement.linked = true;
        } else if (ec != std::errc::file_exists) {
          break;  // no link here: a rename instead
        }
      }
    }
    if (!placement.linked) {
      placement.name.backup = UnusedBackupName(folder_);
    }
  }
  return placements;
}

bool PendingOutputs::WriteJournal(const std::vector<Placement>& placements) {
  std::vector<ReplacedName> names;
  for (const Placement& placement : placements) {
    names.push_back(placement.name);
  }
  const std::string text = FormatJournal(names);
  std::error_code ec;
  io::File journal =
      io::File::CreateHidden(folder_, io::HiddenKind::kJournal, journal_, ec, permissions_);
  if (!journal.IsOpen()) {
    return false;
  }
  const bool written = journal.WriteAll(text.data(), text.size(), ec) && journal.Flush(ec);
  const bool closed = journal.Close(ec);
  // The folder's flush makes the journal's name, and the backup links, durable.
  if (written && closed && io::FlushFolder(folder_, ec)) {
    return true;
  }
  io::Remove(journal_, ec);
  journal_.clear();
  return false;
}

bool PendingOutputs::Replace(const std::vector<Placement>& placements,
                             std::string& failedFinalPath) {
  std::error_code ec;
  auto failed = [&](const Placement& placement) {
    failedFinalPath = folder_ + placement.name.final;
    return false;
  };
  auto moveAside = [&](const Placement& placement) {
    return placement.name.backup.empty() || placement.linked ||
           io::Move(folder_ + placement.name.final, folder_ + placement.name.backup, ec);
  };
  auto putNew = [&](const Placement& placement) {
    if (placement.unnamed != nullptr) {
      return placement.unnamed->KeepAs(folder_ + placement.name.final, ec);
    }
    return placement.temporary.empty() ||
           io::Replace(placement.temporary, folder_ + placement.name.final, ec);
  };
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (!moveAside(placements[i])) {
      return failed(placements[i]);
    }
    if (i > 0 && !putNew(placements[i])) {
      return failed(placements[i]);
    }
  }
  if (!putNew(placements.front()) || !io::FlushRenames(folder_, FinalPaths(placements), ec)) {
    return failed(placements.front());
  }
  // The commit: once the journal's removal is durable, no recovery undoes these names.
  if (!io::Remove(journal_, ec)) {
    return failed(placements.front());
  }
  journal_.clear();
  if (!io::FlushFolder(folder_, ec)) {
    return failed(placements.front());
  }
  return true;
}

void PendingOutputs::Undo(const std::vector<Placement>& placements) {
  std::vector<ReplacedName> names;
  for (const Placement& placement : placements) {
    names.push_back(placement.name);
  }
  std::string failed;
  std::error_code ec;
  if (RollBack(folder_, names, failed) && io::FlushRenames(folder_, FinalPaths(placements), ec) &&
      !journal_.empty()) {
    io::Remove(journal_, ec);
  }
  // Otherwise the journal and the backups it names stay, for the next command's recovery.
  journal_.clear();
}

void PendingOutputs::RemoveBackups(const std::vector<Placement>& placements) {
  for (const Placement& placement : placements) {
    if (!placement.name.backup.empty()) {
      std::error_code ignored;  // one that stays is removed by the next command
      io::Remove(folder_ + placement.name.backup, ignored);
    }
  }
}

}  // namespace Fonctions

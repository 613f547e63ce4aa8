// The repair of a set in place, in the steps of every command: name the set, hold the folder,
// find its recovery files and what they describe, find the damage, then rebuild the damaged and
// missing pieces under temporary names and put them in place all together.
#include <algorithm>
#include <set>

#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "named_file.h"
#include "par2_files.h"
#include "par2_repair.h"
#include "pending_outputs.h"
#include "piece_header.h"
#include "piece_plan.h"
#include "shared_steps.h"

namespace Fonctions {

namespace {

namespace msg = messages;

struct RepairRequest : NamedFile {
  std::string base;
  par2::RecoverySet set;
  par2::Damage damage;
  std::vector<std::string> damagedNames;  // in piece order
  par2::Solution solution;
};

StepEnding NameTheSet(const std::string& sPath, RepairRequest& request) {
  if (StepEnding refusal = NameTheFile(sPath, request)) {
    return refusal;
  }
  request.base = par2::BaseOfRecoveryFile(request.name).value_or(request.parts.base);
  return std::nullopt;
}

StepEnding FindTheSet(RepairRequest& request) {
  std::optional<par2::RecoverySet> set = par2::SetOfPieces(request.folder, request.base);
  if (!set) {
    return Ending::Refused(msg::kRecoveryFilesTitle, msg::kNoRecoveryFiles);
  }
  request.set = std::move(*set);
  return std::nullopt;
}

const par2::FileDescription& DescriptionOf(const RepairRequest& request, std::size_t file) {
  return request.set.files[file].description;
}

// The checks before anything is written: enough recovery slices that solve for the damaged ones,
// every damaged piece's name can take its new file, and the folder has room for them.
StepEnding Prepare(RepairRequest& request, bool& reserve) {
  std::sort(request.damage.files.begin(), request.damage.files.end(),
            [&](std::size_t a, std::size_t b) {
              return DescriptionOf(request, a).name < DescriptionOf(request, b).name;
            });
  std::vector<NewFile> files;
  for (const std::size_t f : request.damage.files) {
    const par2::FileDescription& file = DescriptionOf(request, f);
    request.damagedNames.push_back(file.name);
    files.push_back({file.name, file.length});
  }
  std::optional<par2::Solution> solution = par2::Solve(request.set, request.damage.slices);
  if (!solution) {
    return Ending::Refused(
        msg::kRepairImpossibleTitle,
        msg::Unrepairable(request.damagedNames, request.set.recoverySlices.size()));
  }
  request.solution = std::move(*solution);
  for (const NewFile& file : files) {
    if (StepEnding refusal = CheckFinalName(request.folder + file.name)) {
      return refusal;
    }
  }
  return CheckRoom(request.folder, files, reserve);
}

// The permission bits of the rebuilt pieces: those of a sound piece's data.
std::uint32_t PermissionsOfTheSet(const RepairRequest& request) {
  for (std::size_t f = 0; f < request.set.files.size(); ++f) {
    if (!std::binary_search(request.damagedNames.begin(), request.damagedNames.end(),
                            DescriptionOf(request, f).name)) {
      std::error_code ec;
      const io::File file =
          io::File::OpenForReading(request.folder + DescriptionOf(request, f).name, ec);
      if (file.IsOpen()) {
        return file.PermissionsForData();
      }
    }
  }
  return io::kNewFilePermissions;
}

struct NewPiece {
  io::File file;
  std::string name;
};

// Each damaged piece under a temporary name, piece 1 first, holding the slices of it that are
// sound where it stands now.
StepEnding CreatePieces(const RepairRequest& request, bool reserve, PendingOutputs& outputs,
                        std::vector<NewPiece>& pieces, std::vector<std::size_t>& pieceOfFile) {
  const std::set<std::uint64_t> damagedSlices(request.damage.slices.begin(),
                                              request.damage.slices.end());
  pieceOfFile.assign(request.set.files.size(), SIZE_MAX);
  std::uint64_t firstSlice = 0;
  std::vector<std::uint64_t> firstSliceOf;
  for (const par2::ProtectedFile& file : request.set.files) {
    firstSliceOf.push_back(firstSlice);
    firstSlice += file.slices.size();
  }
  std::unique_ptr<char[]> buffer(new char[std::size_t{1} << 20]);
  for (const std::size_t f : request.damage.files) {
    const par2::FileDescription& description = DescriptionOf(request, f);
    std::error_code ec;
    NewPiece piece{outputs.Create(request.folder + description.name, ec), description.name};
    if (!piece.file.IsOpen() || (reserve && !piece.file.Reserve(description.length, ec))) {
      return EndingOfOpen(ec, piece.name,
                          Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(piece.name)));
    }
    io::File old = io::File::OpenForReading(request.folder + description.name, ec);
    const std::uint64_t sliceSize = request.set.sliceSize;
    for (std::uint64_t k = 0; old.IsOpen() && k * sliceSize < description.length; ++k) {
      if (damagedSlices.count(firstSliceOf[f] + k)) {
        continue;
      }
      const std::uint64_t end = std::min((k + 1) * sliceSize, description.length);
      for (std::uint64_t at = k * sliceSize; at < end;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, end - at));
        if (old.ReadAt(buffer.get(), size, at, ec) != size || ec) {
          return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name));
        }
        if (!piece.file.WriteAllAt(buffer.get(), size, at, ec)) {
          return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(piece.name));
        }
        at += size;
      }
    }
    pieceOfFile[f] = pieces.size();
    pieces.push_back(std::move(piece));
  }
  return std::nullopt;
}

// The damaged slices rebuilt into the new pieces, which are then flushed and closed.
StepEnding RebuildPieces(RepairRequest& request, std::vector<NewPiece>& pieces,
                         const std::vector<std::size_t>& pieceOfFile, const par2::ReadTurn& turn) {
  // Where each input slice lies: its file and its offset there.
  std::vector<std::pair<std::size_t, std::uint64_t>> slices;
  for (std::size_t f = 0; f < request.set.files.size(); ++f) {
    for (std::size_t k = 0; k < request.set.files[f].slices.size(); ++k) {
      slices.emplace_back(f, k * request.set.sliceSize);
    }
  }
  std::string failedName;
  const par2::RebuiltBytes deliver = [&](std::size_t m, std::uint64_t offset, const char* data,
                                         std::size_t size) {
    const auto [f, start] = slices[request.damage.slices[m]];
    const std::uint64_t length = DescriptionOf(request, f).length;
    const std::uint64_t at = start + offset;
    NewPiece& piece = pieces[pieceOfFile[f]];
    std::error_code ec;
    if (at < length &&
        !piece.file.WriteAllAt(
            data, static_cast<std::size_t>(std::min<std::uint64_t>(size, length - at)), at, ec)) {
      failedName = piece.name;
      return false;
    }
    return true;
  };
  std::string unreadable;
  const par2::RebuildResult result = par2::Rebuild(request.set, request.folder, request.damage,
                                                   request.solution, deliver, turn, unreadable);
  if (!failedName.empty()) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(failedName));
  }
  if (StepEnding ending = par2::EndingOfRebuild(result, unreadable, request.damagedNames,
                                                request.set.recoverySlices.size())) {
    return ending;
  }
  for (NewPiece& piece : pieces) {
    std::error_code ec;
    const bool flushed = piece.file.Flush(ec);
    if (!piece.file.Close(ec) || !flushed) {
      return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(piece.name));
    }
  }
  return std::nullopt;
}

// Every file is closed, every temporary removed and the folder let go when this returns.
Ending Repair(const std::string& sPath, Host& host) {
  RepairRequest request;
  if (StepEnding refusal = NameTheSet(sPath, request)) {
    return *refusal;
  }
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolder(request.folder, lock, host)) {
    return *refusal;
  }
  if (StepEnding refusal = FindTheSet(request)) {
    return *refusal;
  }
  // Progress counts the bytes read: every file once to find the damage, then the sound slices
  // and the chosen recovery slices once more to rebuild.
  std::uint64_t total = 0;
  for (const par2::ProtectedFile& file : request.set.files) {
    total += file.description.length;
  }
  CommandPace pace(host, 2 * total);
  std::uint64_t done = 0;
  const par2::ReadTurn turn = [&pace, &done](std::uint64_t bytes) {
    done += bytes;
    return pace.AfterChunk(done);
  };
  if (StepEnding ending = par2::FindDamage(request.set, request.folder, request.damage, turn)) {
    return *ending;
  }
  if (request.damage.files.empty()) {
    return Ending::Done(msg::kNothingToRepair);
  }
  bool reserve = false;
  if (StepEnding refusal = Prepare(request, reserve)) {
    return *refusal;
  }
  PendingOutputs outputs(request.folder, PermissionsOfTheSet(request));
  std::vector<NewPiece> pieces;
  std::vector<std::size_t> pieceOfFile;
  if (StepEnding failure = CreatePieces(request, reserve, outputs, pieces, pieceOfFile)) {
    return *failure;
  }
  if (StepEnding failure = RebuildPieces(request, pieces, pieceOfFile, turn)) {
    return *failure;
  }
  pieces.clear();
  if (StepEnding failure = PutInPlace(outputs)) {
    return *failure;
  }
  return Ending::Done(msg::RepairDone(request.damagedNames.size()));
}

}  // namespace

void RepairPieces(const std::string& sPath, Host& host) {
  Tell(host, Repair(sPath, host));
}

}  // namespace Fonctions

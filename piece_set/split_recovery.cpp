#include "split_recovery.h"

#include <algorithm>

#include "file_io.h"
#include "messages.h"
#include "par2_creation.h"
#include "par2_files.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// The recovery set's inputs, the pieces; their bytes come from `read` once it is given.
std::vector<par2::Input> InputsOf(const SplitRecovery& recovery, const ReadPiece& read) {
  std::vector<par2::Input> inputs;
  for (std::size_t i = 0; i < recovery.pieces.size(); ++i) {
    const NewFile& piece = recovery.pieces[i];
    par2::ReadInput reader;
    if (read) {
      reader = [read, n = i + 1](std::uint64_t at, char* into, std::size_t size) {
        return read(n, at, into, size);
      };
    }
    inputs.push_back({piece.name, recovery.folder + piece.name, piece.length, {}, reader});
  }
  return inputs;
}

// A slice per piece: piece 1's length, which every other piece's is at most, made a multiple of
// 4 for a set of one short piece.
std::uint64_t SliceSizeOf(const SplitRecovery& recovery) {
  return (recovery.pieces.front().length + 3) / 4 * 4;
}

}  // namespace

StepEnding PlanRecoveryFiles(SplitRecovery& recovery) {
  const std::vector<std::string> morcelos =
      par2::MorcelosRecoveryFiles(recovery.folder, recovery.base);
  recovery.files.clear();
  if (recovery.volumes > 0) {
    if (recovery.volumes > recovery.pieces.size()) {
      return Ending::Refused(msg::kRecoveryFilesTitle, msg::TooManyVolumes(recovery.pieces.size()));
    }
    const par2::RecoveryFilesWriter writer(InputsOf(recovery, {}), SliceSizeOf(recovery),
                                           recovery.volumes, par2::RecoveryFilesWriter::kMemory, 1);
    recovery.files = writer.Files(recovery.base);
  }
  for (const NewFile& file : recovery.files) {
    const std::string path = recovery.folder + file.name;
    // Another program's file under one of these names is never replaced.
    if (io::Exists(path) && std::find(morcelos.begin(), morcelos.end(), path) == morcelos.end()) {
      return Ending::Refused(msg::kRecoveryFilesTitle, msg::RecoveryFileOfAnother(file.name));
    }
    if (StepEnding refusal = CheckFinalName(path)) {
      return refusal;
    }
  }
  recovery.stale.clear();
  for (const std::string& path : morcelos) {
    if (std::none_of(recovery.files.begin(), recovery.files.end(),
                     [&](const NewFile& file) { return recovery.folder + file.name == path; })) {
      recovery.stale.push_back(path);
    }
  }
  return std::nullopt;
}

StepEnding WriteRecoveryFiles(const SplitRecovery& recovery, const ReadPiece& read,
                              PendingOutputs& outputs, const std::function<bool()>& turn) {
  if (recovery.volumes == 0) {
    return std::nullopt;
  }
  return par2::WriteRecoveryFiles(InputsOf(recovery, read), SliceSizeOf(recovery), recovery.volumes,
                                  outputs, recovery.folder, recovery.base, turn);
}

}  // namespace Fonctions

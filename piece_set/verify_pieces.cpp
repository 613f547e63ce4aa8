// The check of a set, which writes nothing: the header of piece 1, every piece and its length,
// and with a list every checksum; then one message per piece to fetch again, one summing up, and
// the note on files an earlier, longer set left.
#include <algorithm>
#include <vector>

#include "checksum_list_file.h"
#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "piece_checksums.h"
#include "recovery_of_pieces.h"
#include "set_files.h"
#include "set_lengths.h"
#include "shared_steps.h"
#include "stale_pieces.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// What a check found of one piece: nothing while it is sound.
using PieceFault = std::optional<Ending>;

Ending Missing(const PieceFile& piece) {
  return Ending::Failed(msg::kMissingPieceTitle, msg::MissingPiece(piece.name));
}
Ending Unreadable(const PieceFile& piece) {
  return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name));
}

// Missing and unreadable pieces, then those whose lengths depart from the set's.
std::vector<PieceFault> FaultsOfLength(const std::vector<PieceFile>& pieces) {
  std::vector<PieceFault> faults(pieces.size());
  std::vector<std::optional<std::uint64_t>> dataLengths;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].Missing()) {
      faults[i] = Missing(pieces[i]);
    } else if (!pieces[i].length) {
      faults[i] = Unreadable(pieces[i]).Because(pieces[i].error);
    }
    dataLengths.push_back(pieces[i].DataLength());
  }
  for (const int number : PiecesOfWrongLength(dataLengths)) {
    const PieceFile& piece = pieces[number - 1];
    faults[number - 1] = Ending::Failed(msg::kDamagedTitle, msg::WrongLengths({piece.name}));
  }
  return faults;
}

// Compares every sound piece with its checksum; false when asked to stop.
bool CompareChecksums(const std::vector<PieceFile>& pieces,
                      const std::vector<Sha256Digest>& expected, std::vector<PieceFault>& faults,
                      Host& host) {
  std::vector<bool> wanted(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    wanted[i] = !faults[i];
  }
  const std::optional<std::vector<PieceChecksum>> checksums = HashPieces(pieces, wanted, host);
  if (!checksums) {
    return false;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const PieceChecksum& checksum = (*checksums)[i];
    switch (checksum.state) {
      case PieceChecksum::State::kNotAsked:
        break;
      case PieceChecksum::State::kDone:
        if (checksum.digest != expected[i]) {
          faults[i] = Ending::Failed(msg::kDamagedTitle, msg::ChecksumMismatches({pieces[i].name}));
        }
        break;
      case PieceChecksum::State::kUnopened:  // gone or changed since its length was checked
        faults[i] = checksum.why;
        break;
      case PieceChecksum::State::kUnreadable:
        faults[i] = Unreadable(pieces[i]);
        break;
    }
  }
  return true;
}

std::uint64_t TotalLength(const std::vector<PieceFile>& pieces) {
  std::uint64_t total = 0;
  for (const PieceFile& piece : pieces) {
    total += piece.length.value_or(0);
  }
  return total;
}

// Every message of the check, in the order they are shown; none when asked to stop.
std::vector<Ending> Verify(const std::string& sPath, Host& host) {
  SetFiles set;
  if (StepEnding refusal = NameThePieceOne(sPath, set)) {
    return {*refusal};
  }
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolderToRead(set.folder, lock)) {
    return {*refusal};
  }
  if (StepEnding refusal = ReadSetHeader(set)) {
    return {*refusal};
  }
  const std::vector<PieceFile> pieces = LookAtPieces(set);
  if (!pieces.empty() && pieces.front().HeaderCut()) {
    return {Ending::Refused(msg::kBadHeaderTitle, msg::kBadHeader)};
  }
  std::optional<std::vector<Sha256Digest>> digests;
  if (StepEnding refusal = ReadSetChecksums(set.folder, set.parts.base, pieces.size(), digests)) {
    return {*refusal};
  }
  std::vector<PieceFault> faults = FaultsOfLength(pieces);
  if (digests && !CompareChecksums(pieces, *digests, faults, host)) {
    return {};
  }
  if (host.StopRequested()) {
    return {};
  }
  std::vector<Ending> endings;
  for (const PieceFault& fault : faults) {
    if (fault) {
      endings.push_back(*fault);
    }
  }
  // A damaged set is read once more, against its recovery files' checksums, to tell whether they
  // rebuild it.
  RecoveryOutlook recovery;
  CommandPace pace(host, TotalLength(pieces));
  std::uint64_t done = 0;
  if (LookAtRecovery(
          set.folder, set.parts.base, !endings.empty(),
          [&](std::uint64_t bytes) { return pace.AfterChunk(done += bytes); }, recovery)) {
    return {};
  }
  const std::string slices = recovery.slices > 0 ? msg::RecoverySlicesHeld(recovery.slices) : "";
  if (endings.empty()) {
    endings.push_back(Ending::Done(msg::SetComplete(pieces.size(), digests.has_value()) + slices));
  } else if (recovery.repairable) {
    endings.push_back(Ending::Failed(
        msg::kIncompleteTitle, msg::SetRepairable(recovery.damaged, pieces.size(), set.name)));
  } else {
    endings.push_back(Ending::Failed(msg::kIncompleteTitle,
                                     msg::SetIncomplete(endings.size(), pieces.size()) + slices));
  }
  if (std::optional<Ending> note =
          StalePiecesNote(set.folder, set.parts.base, static_cast<int>(pieces.size()))) {
    endings.push_back(*note);
  }
  return endings;
}

}  // namespace

void VerifyPieces(const std::string& sPath, Host& host) {
  for (const Ending& ending : WithinMemory([&] { return Verify(sPath, host); })) {
    Tell(host, ending);
  }
}

}  // namespace Fonctions

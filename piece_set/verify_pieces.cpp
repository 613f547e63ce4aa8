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
#include "piece_hashing.h"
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
      faults[i] = Unreadable(pieces[i]);
    }
    dataLengths.push_back(pieces[i].DataLength());
  }
  for (const int number : PiecesOfWrongLength(dataLengths)) {
    const PieceFile& piece = pieces[number - 1];
    faults[number - 1] = Ending::Failed(msg::kDamagedTitle, msg::WrongLengths({piece.name}));
  }
  return faults;
}

// Compares every sound piece with its checksum, read on this thread and hashed on worker
// threads; false when asked to stop.
bool CompareChecksums(const std::vector<PieceFile>& pieces,
                      const std::vector<Sha256Digest>& expected, std::vector<PieceFault>& faults,
                      Host& host) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    total += faults[i] ? 0 : *pieces[i].length;
  }
  CommandPace pace(host, total);
  PieceHashing hashing;
  const HashingTurn turn = [&] { return pace.AfterChunk(std::min(hashing.HashedBytes(), total)); };
  std::vector<std::size_t> begun;  // the piece of each one hashed, in the hashing's order
  bool hashingFailed = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (faults[i]) {
      continue;
    }
    if (hashingFailed) {
      faults[i] = Unreadable(pieces[i]);  // what the system's library could not hash
      continue;
    }
    const PieceFile& piece = pieces[i];
    std::error_code ec;
    io::File file = io::File::OpenForReading(piece.path, ec);
    const std::uint64_t length = file.IsOpen() ? file.Length(ec) : 0;
    if (!file.IsOpen() || ec || length != *piece.length) {
      // Gone or changed since its length was checked.
      faults[i] = ec == std::errc::no_such_file_or_directory ? Missing(piece) : Unreadable(piece);
      continue;
    }
    hashing.BeginPiece();
    begun.push_back(i);
    const Handover handover = HandOverWhole(hashing, file, length, turn);
    if (handover == Handover::kStopped) {
      return false;
    }
    if (handover == Handover::kUnreadable) {
      faults[i] = Unreadable(piece);
    }
    hashingFailed = handover == Handover::kHashingFailed;
  }
  hashing.EndPiece();
  if (!AwaitHashing(hashing, 0, turn)) {
    return false;
  }
  turn();  // the bar at its end
  for (std::size_t k = 0; k < begun.size(); ++k) {
    const std::size_t i = begun[k];
    const std::optional<Sha256Digest> digest = hashing.DigestOf(k);
    if (faults[i]) {
      continue;
    }
    if (!digest) {
      faults[i] = Unreadable(pieces[i]);
    } else if (*digest != expected[i]) {
      faults[i] = Ending::Failed(msg::kDamagedTitle, msg::ChecksumMismatches({pieces[i].name}));
    }
  }
  return true;
}

// Every message of the check, in the order they are shown; none when asked to stop.
std::vector<Ending> Verify(const std::string& sPath, Host& host) {
  SetFiles set;
  if (StepEnding refusal = NameTheFile(sPath, set)) {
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
  if (StepEnding refusal = ReadSetChecksums(set.folder, set.parts.base, NamesOf(pieces), digests)) {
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
  if (endings.empty()) {
    endings.push_back(Ending::Done(msg::SetComplete(pieces.size(), digests.has_value())));
  } else {
    endings.push_back(
        Ending::Failed(msg::kIncompleteTitle, msg::SetIncomplete(endings.size(), pieces.size())));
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

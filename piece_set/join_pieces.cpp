// The join, in the steps of every command: check the request, hold the folder, prepare (the
// header, every piece and its length, the copy's name, the checksum list: every refusal, nothing
// written), copy the pieces into a temporary while their checksums are computed, put it in place.
#include <algorithm>
#include <vector>

#include "checksum_list_file.h"
#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "pending_outputs.h"
#include "piece_hashing.h"
#include "set_files.h"
#include "set_lengths.h"
#include "shared_steps.h"
#include "watched_flush.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// What the join knows once it has prepared, before it writes anything.
struct JoinRequest {
  SetFiles set;
  std::vector<PieceFile> pieces;  // each with the length of its data
  std::uint64_t total = 0;
  std::string outputPath;
  std::string outputName;
  bool reserveRoom = false;  // the copy is given its room as it is created
  // Of each piece, from the list of Morcelo's beside the set; nothing without one.
  std::optional<std::vector<Sha256Digest>> digests;
};

// Every piece is looked for, and its length checked against the set's, before anything is
// written, so that a missing or damaged piece costs nothing.
StepEnding FindPieces(JoinRequest& request) {
  request.pieces = LookAtPieces(request.set);
  std::vector<std::uint64_t> dataLengths;
  for (const PieceFile& piece : request.pieces) {
    if (piece.Missing()) {
      return Ending::Refused(msg::kMissingPieceTitle, msg::MissingPiece(piece.name));
    }
    if (!piece.length) {
      return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(piece.name));
    }
    if (piece.HeaderCut()) {
      return Ending::Refused(msg::kBadHeaderTitle, msg::kBadHeader);
    }
    dataLengths.push_back(*piece.DataLength());
    request.total += dataLengths.back();
  }
  const std::vector<int> departing = PiecesOfWrongLength(dataLengths);
  if (!departing.empty()) {
    std::vector<std::string> names;
    for (const int number : departing) {
      names.push_back(request.pieces[number - 1].name);
    }
    return Ending::Refused(msg::kDamagedTitle, msg::WrongLengths(names));
  }
  return std::nullopt;
}

StepEnding Prepare(JoinRequest& request) {
  if (StepEnding refusal = ReadSetHeader(request.set)) {
    return refusal;
  }
  if (StepEnding refusal = FindPieces(request)) {
    return refusal;
  }
  request.outputPath = *OutputName(request.set.path, request.set.header.extensionText);
  request.outputName = SplitPath(request.outputPath, true);
  if (StepEnding refusal = CheckNameLength(request.set.folder, request.outputPath)) {
    return refusal;
  }
  if (StepEnding refusal = CheckFinalName(request.outputPath)) {
    return refusal;
  }
  if (StepEnding refusal = ReadSetChecksums(request.set.folder, request.set.parts.base,
                                            NamesOf(request.pieces), request.digests)) {
    return refusal;
  }
  return CheckRoom(request.set.folder, {{request.outputName, request.total}}, request.reserveRoom);
}

// Opens a piece for its copy or its checksum; it must still have the length that was checked.
StepEnding OpenPiece(const PieceFile& piece, io::File& file) {
  std::error_code ec;
  file = io::File::OpenForReading(piece.path, ec);
  if (!file.IsOpen()) {
    return EndingOfOpen(ec, piece.name,
                        ec == std::errc::no_such_file_or_directory
                            ? Ending::Failed(msg::kMissingPieceTitle, msg::MissingPiece(piece.name))
                            : Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name)));
  }
  const std::uint64_t length = file.Length(ec);
  if (ec || length != *piece.length) {
    return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name));
  }
  return std::nullopt;
}

// The checksums of the pieces, computed by worker threads while the copy goes on.
class JoinCheck {
 public:
  explicit JoinCheck(const JoinRequest& request) : request_(request) {
    if (request.digests) {
      hashing_.emplace();
    }
  }

  PieceHashing* hashing() { return hashing_ ? &*hashing_ : nullptr; }

  // Starts the checksum of a piece about to be copied: its header, if any, first.
  bool BeginPiece(const PieceFile& piece, const io::File& file) {
    if (!hashing_) {
      return true;
    }
    hashing_->BeginPiece();
    return hashing_->AddRange(file, 0, piece.dataStart);
  }
  void EndPiece() {
    if (hashing_) {
      hashing_->EndPiece();
    }
  }

  // Whether every checksum ready so far matches its list's.
  bool MatchesSoFar() {
    for (; hashing_ && compared_ < request_.pieces.size(); ++compared_) {
      const std::optional<Sha256Digest> digest = hashing_->DigestOf(compared_);
      if (!digest) {
        break;
      }
      if (*digest != (*request_.digests)[compared_]) {
        return false;
      }
    }
    return true;
  }

  // The pieces from `from` on, which were not copied, checked whole.
  StepEnding CheckTheRest(std::size_t from, CommandPace& pace) {
    const HashingTurn turn = [&pace] { return pace.AfterChunk(0); };
    for (std::size_t i = from; i < request_.pieces.size(); ++i) {
      const PieceFile& piece = request_.pieces[i];
      io::File file;
      if (StepEnding ending = OpenPiece(piece, file)) {
        unhashed_.push_back(i);
        hashing_->BeginPiece();  // keeps the pieces' numbers those of the set
        continue;
      }
      hashing_->BeginPiece();
      switch (HandOverWhole(*hashing_, file, *piece.length, turn)) {
        case Handover::kDone:
          break;
        case Handover::kStopped:
          return Ending::Stopped();
        case Handover::kUnreadable:
          return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name));
        case Handover::kHashingFailed:
          return Unreadable();
      }
    }
    return std::nullopt;
  }

  // Once every piece was handed over: nothing when every checksum matches, otherwise the
  // message that names every piece that does not.
  StepEnding Verdict(CommandPace& pace) {
    if (!hashing_) {
      return std::nullopt;
    }
    hashing_->EndPiece();
    if (!AwaitHashing(*hashing_, 0, [&pace] { return pace.AfterChunk(0); })) {
      return Ending::Stopped();
    }
    std::error_code ec;
    const std::optional<std::vector<Sha256Digest>> digests = hashing_->Finish(ec);
    if (!digests) {
      return Unreadable();
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < request_.pieces.size(); ++i) {
      const bool unhashed = std::find(unhashed_.begin(), unhashed_.end(), i) != unhashed_.end();
      if (unhashed || (*digests)[i] != (*request_.digests)[i]) {
        names.push_back(request_.pieces[i].name);
      }
    }
    if (names.empty()) {
      return std::nullopt;
    }
    return Ending::Failed(msg::kDamagedTitle, msg::ChecksumMismatches(names));
  }

  // The piece whose bytes the hashing could not read, unless memory ran short.
  Ending Unreadable() const {
    const std::size_t failed = hashing_->FailedPiece().value_or(0);
    const std::string& name = request_.pieces[std::min(failed, request_.pieces.size() - 1)].name;
    return EndingOfFailure(hashing_->Failure(),
                           Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(name)));
  }

 private:
  const JoinRequest& request_;
  std::optional<PieceHashing> hashing_;
  std::size_t compared_ = 0;
  std::vector<std::size_t> unhashed_;  // pieces that could no longer be opened
};

// The joined data under a temporary name, flushed and closed when it returns; with a list, no
// copy is left unless every piece matches its checksum.
StepEnding CopyPieces(const JoinRequest& request, PendingOutputs& outputs, Host& host,
                      const CopyOptions& options) {
  std::error_code ec;
  io::File output = outputs.Create(request.outputPath, ec);
  if (!output.IsOpen()) {
    return EndingOfOpen(ec, request.outputName,
                        Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName)));
  }
  if (request.reserveRoom && !output.Reserve(request.total, ec)) {
    return EndingOfOpen(ec, request.outputName,
                        Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName)));
  }
  RangeCopier copier(options);
  CommandPace pace(host, request.total);
  JoinCheck check(request);
  std::uint64_t written = 0;
  std::size_t copied = 0;
  bool matching = true;
  for (; copied < request.pieces.size() && matching; ++copied) {
    const PieceFile& piece = request.pieces[copied];
    io::File file;
    if (StepEnding ending = OpenPiece(piece, file)) {
      return ending;
    }
    if (!pace.AtPieceStart()) {
      return Ending::Stopped();
    }
    if (!check.BeginPiece(piece, file)) {
      return check.Unreadable();
    }
    const std::uint64_t length = *piece.DataLength();
    const CopyResult result = copier.Copy(
        file, piece.dataStart, length, output, written,
        [&pace](std::uint64_t done) { return pace.AfterChunk(done); }, check.hashing());
    if (result == CopyResult::kReadFailed && check.hashing() && check.hashing()->FailedPiece()) {
      return check.Unreadable();
    }
    if (StepEnding ending = EndingOfCopy(result, piece.name, request.outputName)) {
      return ending;
    }
    check.EndPiece();
    written += length;
    pace.PieceDone(length);
    matching = check.MatchesSoFar();
  }
  if (!matching) {
    // No need to copy further, but every piece to fetch again is named at once.
    if (StepEnding ending = check.CheckTheRest(copied, pace)) {
      return ending;
    }
    return check.Verdict(pace);
  }
  // The flush overlaps the hashing of the last pieces.
  std::vector<FileToFlush> files;
  files.push_back({std::move(output), request.total});
  const FlushOutcome outcome = FlushWhileWatching(
      std::move(files), [&pace](std::uint64_t onDevice) { return pace.WhileFlushing(onDevice); });
  if (outcome.result == FlushOutcome::Result::kStopped) {
    return Ending::Stopped();
  }
  if (outcome.result == FlushOutcome::Result::kFailed) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName));
  }
  return check.Verdict(pace);
}

// Every file is closed, every temporary removed and the folder let go when this returns.
Ending Join(const std::string& sPath, Host& host, const CopyOptions& options) {
  JoinRequest request;
  if (StepEnding refusal = NameTheFile(sPath, request.set)) {
    return *refusal;
  }
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolder(request.set.folder, lock, host)) {
    return *refusal;
  }
  if (StepEnding refusal = Prepare(request)) {
    return *refusal;
  }
  // The copy holds the set's data: whoever may not read piece 1 may not read it.
  PendingOutputs outputs(request.set.folder, request.set.permissions);
  if (StepEnding failure = CopyPieces(request, outputs, host, options)) {
    return *failure;
  }
  if (StepEnding failure = PutInPlace(outputs)) {
    return *failure;
  }
  return Ending::Done(msg::kJoinDone);
}

}  // namespace

void JoinPieces(const std::string& sPath, Host& host, const CopyOptions& options) {
  Tell(host, WithinMemory([&] { return Join(sPath, host, options); }));
}

}  // namespace Fonctions

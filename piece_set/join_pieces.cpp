// The join, in the steps of every command: check the request, hold the folder, prepare (the
// header, every piece and its length, the copy's name, the checksum list: every refusal, nothing
// written), copy the pieces into a temporary while their checksums are computed, put it in place.
#include <algorithm>
#include <chrono>
#include <vector>

#include "checksum_list_file.h"
#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "pending_outputs.h"
#include "piece_checksums.h"
#include "piece_hashing.h"
#include "progress_on_device.h"
#include "set_files.h"
#include "set_lengths.h"
#include "shared_steps.h"
#include "watched_flush.h"
#include "write_back_watch.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// What the join knows once it has prepared, before it writes anything.
struct JoinRequest {
  SetFiles set;
  std::vector<PieceFile> pieces;  // each with the length of its data
  std::uint64_t total = 0;
  std::string outputFolder;  // where the copy goes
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
      return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(piece.name))
          .Because(piece.error);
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
  request.outputName =
      SplitPath(*OutputName(request.set.path, request.set.header.extensionText), true);
  request.outputPath = request.outputFolder + request.outputName;
  if (StepEnding refusal = CheckNameLength(request.outputFolder, request.outputPath)) {
    return refusal;
  }
  if (StepEnding refusal = CheckFinalName(request.outputPath)) {
    return refusal;
  }
  if (StepEnding refusal = ReadSetChecksums(request.set.folder, request.set.parts.base,
                                            request.pieces.size(), request.digests)) {
    return refusal;
  }
  return CheckRoom(request.outputFolder, {{request.outputName, request.total}},
                   request.reserveRoom);
}

// The host's turns and stop requests, without the progress of a check that comes after the copy.
class WithoutProgress : public Host {
 public:
  explicit WithoutProgress(Host& host) : host_(host) {}
  void DoEvents() override { host_.DoEvents(); }
  void ShowMessage(MessageKind kind, const std::string& sTitle, const std::string& sText) override {
    host_.ShowMessage(kind, sTitle, sText);
  }
  bool StopRequested() override { return host_.StopRequested(); }

 private:
  Host& host_;
};

// Waits until the hashing is over or failed, with a turn about ten times a second; false when a
// turn asked to stop.
bool AwaitHashing(PieceHashing& hashing, CommandPace& pace) {
  constexpr std::chrono::milliseconds kTurnEvery{100};
  while (!hashing.WaitUntilUnfinished(0, kTurnEvery)) {
    if (!pace.AfterChunk(0)) {
      hashing.Cancel();
      return false;
    }
  }
  return true;
}

// The checksums of the pieces copied, computed by worker threads while the copy goes on.
class JoinCheck {
 public:
  explicit JoinCheck(const JoinRequest& request) : request_(request) {
    if (request.digests) {
      hashing_.emplace();
    }
  }

  PieceHashing* hashing() { return hashing_ ? &*hashing_ : nullptr; }

  // Where the copy's bytes are hashed: read back from the copy itself (readBack, a second
  // handle of it) where the system gives one, so that the copy stays inside the kernel, or as
  // they pass through the copy's buffers.
  WrittenBytesHash HashOf(const io::File& readBack) {
    if (!hashing_) {
      return {};
    }
    if (readBack.IsOpen()) {
      return WrittenRanges{.hashing = &*hashing_, .readBack = &readBack};
    }
    return &*hashing_;
  }

  // Starts the checksum of a piece about to be copied: piece 1's with the header the join read.
  bool BeginPiece(const PieceFile& piece) {
    if (!hashing_) {
      return true;
    }
    hashing_->BeginPiece();
    const HeaderBytes& header = request_.set.headerBytes;
    return piece.dataStart == 0 || hashing_->AddBytes(header.data(), header.size());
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
  StepEnding CheckTheRest(std::size_t from, Host& host) {
    std::vector<bool> wanted(request_.pieces.size());
    std::fill(wanted.begin() + static_cast<std::ptrdiff_t>(from), wanted.end(), true);
    WithoutProgress turns(host);
    std::optional<std::vector<PieceChecksum>> rest = HashPieces(request_.pieces, wanted, turns);
    if (!rest) {
      return Ending::Stopped();
    }
    for (std::size_t i = from; i < rest->size(); ++i) {
      if ((*rest)[i].state == PieceChecksum::State::kUnreadable) {
        return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(request_.pieces[i].name));
      }
    }
    rest_ = std::move(*rest);
    return std::nullopt;
  }

  // Once every piece was copied or checked: nothing when every checksum matches, otherwise the
  // message that names every piece that does not. A piece that could no longer be opened for
  // its check does not match.
  StepEnding Verdict(CommandPace& pace) {
    if (!hashing_) {
      return std::nullopt;
    }
    hashing_->EndPiece();
    if (!AwaitHashing(*hashing_, pace)) {
      return Ending::Stopped();
    }
    std::error_code ec;
    const std::optional<std::vector<Sha256Digest>> copied = hashing_->Finish(ec);
    if (!copied) {
      return Unreadable();
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < request_.pieces.size(); ++i) {
      const bool matches = i < copied->size() ? (*copied)[i] == (*request_.digests)[i]
                                              : rest_[i].state == PieceChecksum::State::kDone &&
                                                    rest_[i].digest == (*request_.digests)[i];
      if (!matches) {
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
  std::vector<PieceChecksum> rest_;  // of the pieces not copied, by number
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
  WriteBackWatch watch;
  copier.TellWriteBack(&watch, 0);
  ProgressOnDevice shown(host, watch);
  CommandPace pace(shown, request.total);
  JoinCheck check(request);
  const io::File readBack = request.digests ? output.ReadBack() : io::File();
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
    if (!check.BeginPiece(piece)) {
      return check.Unreadable();
    }
    const std::uint64_t length = *piece.DataLength();
    const CopyResult result = copier.Copy(
        file, piece.dataStart, length, output, written,
        [&pace](std::uint64_t done) { return pace.AfterChunk(done); }, check.HashOf(readBack));
    if (result == CopyResult::kReadFailed && check.hashing() && check.hashing()->FailedPiece()) {
      return check.Unreadable();
    }
    if (StepEnding ending = EndingOfCopy(result, piece.name, request.outputName, copier.Error())) {
      return ending;
    }
    check.EndPiece();
    written += length;
    pace.PieceDone(length);
    matching = check.MatchesSoFar();
  }
  if (!matching) {
    // No need to copy further, but every piece to fetch again is named at once.
    if (StepEnding ending = check.CheckTheRest(copied, host)) {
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
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName))
        .Because(outcome.error);
  }
  if (const std::optional<WriteBackWatch::Failure> failed = watch.Finish()) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName))
        .Because(failed->error);
  }
  // Every byte is on the device.
  shown.ShowFlushProgress(request.total, request.total);
  return check.Verdict(pace);
}

// Every file is closed, every temporary removed and the folder let go when this returns.
Ending Join(const std::string& sPath, Host& host, const CopyOptions& options,
            const std::string& sFolder) {
  JoinRequest request;
  if (StepEnding refusal = NameThePieceOne(sPath, request.set)) {
    return *refusal;
  }
  request.outputFolder = OutputFolder(request.set, sFolder);
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolder(request.outputFolder, lock, host)) {
    return *refusal;
  }
  // The pieces' own folder, when the copy goes elsewhere, is only read: shared with checks, and
  // kept from a split or a join there until the copy is done.
  io::FolderLock piecesLock;
  if (!SameFolder(request.set.folder, request.outputFolder)) {
    if (StepEnding refusal = HoldFolderToRead(request.set.folder, piecesLock)) {
      return *refusal;
    }
  }
  if (StepEnding refusal = Prepare(request)) {
    return *refusal;
  }
  // The copy holds the set's data: whoever may not read piece 1 may not read it.
  PendingOutputs outputs(request.outputFolder, request.set.permissions);
  if (!request.pieces.empty()) {
    outputs.MarkLike(request.pieces.front().path);
  }
  if (StepEnding failure = CopyPieces(request, outputs, host, options)) {
    return *failure;
  }
  if (StepEnding failure = PutInPlace(outputs)) {
    return *failure;
  }
  return Ending::Done(msg::kJoinDone);
}

}  // namespace

void JoinPieces(const std::string& sPath, Host& host, const CopyOptions& options,
                const std::string& sFolder) {
  Tell(host, WithinMemory([&] { return Join(sPath, host, options, sFolder); }));
}

}  // namespace Fonctions

// The join, in the steps of every command: check the request, hold the folder, prepare (the
// header, every piece and its length, the copy's name, the checksum list: every refusal, nothing
// written), copy the pieces into a temporary while their checksums are computed, put it in place.
#include <algorithm>
#include <optional>
#include <vector>

#include "checksum_list_file.h"
#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "join_healing.h"
#include "messages.h"
#include "pending_outputs.h"
#include "piece_checksums.h"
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
  // From the recovery files beside the set, when the copy checks their slices' MD5s.
  const SliceChecks* slices = nullptr;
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

// Once piece 1's header is read, the copy's name and the list: what a join through the recovery
// files needs too.
StepEnding PrepareTheCopy(JoinRequest& request) {
  request.outputName =
      SplitPath(*OutputName(request.set.path, request.set.header.extensionText), true);
  request.outputPath = request.outputFolder + request.outputName;
  if (StepEnding refusal = CheckNameLength(request.outputFolder, request.outputPath)) {
    return refusal;
  }
  if (StepEnding refusal = CheckFinalName(request.outputPath)) {
    return refusal;
  }
  return ReadSetChecksums(request.set.folder, request.set.parts.base,
                          static_cast<std::size_t>(request.set.header.count), request.digests);
}

StepEnding PrepareThePieces(JoinRequest& request) {
  if (StepEnding refusal = FindPieces(request)) {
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

// The checksums of the pieces copied, computed by worker threads from the copy as it grows:
// read back from the copy itself (a second handle of it) where the system gives one, so that the
// copy stays inside the kernel and what is hashed is what was written, or on the copy's own
// thread from its buffer.
class JoinCheck {
 public:
  JoinCheck(const JoinRequest& request, io::File readBack) : request_(request) {
    const Digests wanted{.sliceSize = request.slices ? request.slices->sliceSize : 0,
                         .sha256 = request.digests.has_value()};
    if (Checks() && !readBack.IsOpen() && request.slices) {
      // The workers read the pieces beside the copy, most of them from the cache.
      checksums_.emplace(request.pieces,
                         std::vector<PieceBytes>(request.pieces.size(), OwnFile{wanted}));
    }
    if (!Checks() || !readBack.IsOpen()) {
      return;
    }
    copy_.emplace(std::move(readBack));
    std::vector<PieceBytes> bytes;
    std::uint64_t offset = 0;
    for (const PieceFile& piece : request.pieces) {
      bytes.push_back(InTheCopy{.copy = &*copy_,
                                .offset = offset,
                                .header = &request.set.headerBytes,
                                .digests = wanted});
      offset += *piece.DataLength();
    }
    checksums_.emplace(request.pieces, std::move(bytes));
  }
  JoinCheck(const JoinCheck&) = delete;
  JoinCheck& operator=(const JoinCheck&) = delete;

  // Where the copy hashes what it writes itself: nowhere when the workers read the copy back.
  Sha256* HashHere() { return HashesHere() ? &*here_ : nullptr; }
  // The pieces are checked against the recovery files' slices: one that differs is rebuilt.
  bool Heals() const { return request_.slices != nullptr; }

  // A piece is about to be copied: piece 1's checksum starts with the header the join read.
  void BeginPiece(const PieceFile& piece) {
    if (HashesHere()) {
      here_.emplace();
      if (piece.dataStart > 0) {
        here_->Update(request_.set.headerBytes.data(), request_.set.headerBytes.size());
      }
    }
  }
  // The copy holds its first `length` bytes.
  void Grew(std::uint64_t length) {
    if (copy_) {
      copy_->Grew(length);
    }
  }
  // The piece begun last is copied whole.
  void EndPiece() {
    if (HashesHere()) {
      const std::optional<Sha256Digest> digest = here_->Final();
      hashedHere_.push_back(
          {digest ? PieceChecksum::State::kDone : PieceChecksum::State::kUnreadable,
           digest.value_or(Sha256Digest{}), std::nullopt});
    }
  }
  // The copy writes no more; the pieces it did not write are checked from their own files.
  void EndCopy() {
    if (copy_) {
      copy_->End();
    } else if (Checks() && !checksums_) {
      std::vector<PieceBytes> bytes(request_.pieces.size());
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(hashedHere_.size()), bytes.end(),
                OwnFile{});
      checksums_.emplace(request_.pieces, std::move(bytes));
    }
  }

  // Whether every checksum ready so far matches its list's and its slice's.
  bool MatchesSoFar() {
    for (; Checks() && compared_ < request_.pieces.size(); ++compared_) {
      const PieceChecksum* checksum = Known(compared_);
      if (checksum == nullptr) {
        break;
      }
      if (checksum->state != PieceChecksum::State::kDone ||
          (request_.digests && checksum->digest != (*request_.digests)[compared_]) ||
          (Heals() && checksum->sliceMd5 != request_.slices->md5s[compared_])) {
        return false;
      }
    }
    return true;
  }

  // Once the copy is over: nothing when every checksum matches. Otherwise the pieces to
  // rebuild, when a piece could not be read or opened or does not match its slice's MD5, in
  // toRebuild; or the message that names the first piece that could not be read, or every piece
  // that does not match. A piece that could no longer be opened for its check does not match.
  StepEnding Verdict(Host& host, std::vector<int>& toRebuild) {
    if (!Checks()) {
      return std::nullopt;
    }
    EndCopy();
    WithoutProgress turns(host);
    if (!checksums_->Wait(turns)) {
      return Ending::Stopped();
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; Heals() && i < request_.pieces.size(); ++i) {
      const PieceChecksum& checksum = *Known(i);
      if (checksum.state != PieceChecksum::State::kDone ||
          checksum.sliceMd5 != request_.slices->md5s[i]) {
        toRebuild.push_back(static_cast<int>(i + 1));
        names.push_back(request_.pieces[i].name);
      }
    }
    if (!toRebuild.empty()) {
      return Ending::Failed(msg::kDamagedTitle, msg::ChecksumMismatches(names));
    }
    for (std::size_t i = 0; request_.digests && i < request_.pieces.size(); ++i) {
      const PieceChecksum& checksum = *Known(i);
      if (checksum.state == PieceChecksum::State::kUnreadable) {
        const std::string& name = request_.pieces[i].name;
        return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(name));
      }
      if (checksum.state != PieceChecksum::State::kDone ||
          checksum.digest != (*request_.digests)[i]) {
        names.push_back(request_.pieces[i].name);
      }
    }
    if (names.empty()) {
      return std::nullopt;
    }
    return Ending::Failed(msg::kDamagedTitle, msg::ChecksumMismatches(names));
  }

 private:
  // Piece i's checksum once known; nothing while it is not.
  const PieceChecksum* Known(std::size_t i) const {
    if (i < hashedHere_.size()) {
      return &hashedHere_[i];
    }
    return checksums_ && checksums_->Ready(i) ? &checksums_->Of(i) : nullptr;
  }

  bool Checks() const { return request_.digests || request_.slices; }
  bool HashesHere() const { return request_.digests && !request_.slices && !copy_; }

  const JoinRequest& request_;
  std::optional<GrowingCopy> copy_;
  std::optional<SetChecksums> checksums_;
  std::size_t compared_ = 0;
  // Made only when the copy hashes: the library's first use takes milliseconds that a join
  // without a list need not spend.
  std::optional<Sha256> here_;
  std::vector<PieceChecksum> hashedHere_;  // of the pieces copied, when the copy hashes them
};

// The joined data under a temporary name, flushed and closed when it returns; with a list, no
// copy is left unless every piece matches its checksum. With recovery files, a piece unlike its
// slice, or that cannot be read, ends the copy with the pieces to rebuild in toRebuild.
StepEnding CopyPieces(const JoinRequest& request, PendingOutputs& outputs, Host& host,
                      const CopyOptions& options, std::vector<int>& toRebuild) {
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
  const bool inMemory = io::KeepsFilesInMemory(request.outputFolder);
  WriteBackWatch watch(!inMemory);
  copier.TellWriteBack(&watch, 0);
  ProgressOnDevice shown(host, watch);
  CommandPace pace(shown, request.total);
  JoinCheck check(request, request.digests || request.slices ? output.ReadBack() : io::File());
  std::uint64_t written = 0;
  bool matching = true;
  for (std::size_t copied = 0; copied < request.pieces.size() && matching; ++copied) {
    const PieceFile& piece = request.pieces[copied];
    io::File file;
    if (StepEnding ending = OpenPiece(piece, file)) {
      return check.Heals() && ending->kind ? check.Verdict(host, toRebuild) : ending;
    }
    if (!pace.AtPieceStart()) {
      return Ending::Stopped();
    }
    check.BeginPiece(piece);
    const std::uint64_t length = *piece.DataLength();
    const CopyResult result = copier.Copy(
        file, piece.dataStart, length, output, written,
        [&](std::uint64_t done) {
          check.Grew(written + done);
          return pace.AfterChunk(done);
        },
        check.HashHere());
    if (result == CopyResult::kReadFailed && check.Heals()) {
      return check.Verdict(host, toRebuild);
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
    return check.Verdict(host, toRebuild);
  }
  // The flush overlaps the hashing of the last pieces.
  std::vector<FileToFlush> files;
  files.push_back({std::move(output), request.total, !inMemory});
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
  return check.Verdict(shown, toRebuild);
}

// The copy put in place, or nothing of it left; the pieces to rebuild, when the copy found any,
// in toRebuild.
StepEnding CopyWithoutRebuild(const JoinRequest& request, Host& host, const CopyOptions& options,
                              std::vector<int>& toRebuild) {
  // The copy holds the set's data: whoever may not read piece 1 may not read it.
  PendingOutputs outputs(request.outputFolder, request.set.permissions);
  if (!request.pieces.empty()) {
    outputs.MarkLike(request.pieces.front().path);
  }
  if (StepEnding failure = CopyPieces(request, outputs, host, options, toRebuild)) {
    return failure;
  }
  return PutInPlace(outputs);
}

// Every file is closed, every temporary removed and the folder let go when this returns.
std::vector<Ending> Join(const std::string& sPath, Host& host, const CopyOptions& options,
                         const std::string& sFolder) {
  JoinRequest request;
  if (StepEnding refusal = NameThePieceOne(sPath, request.set)) {
    return {*refusal};
  }
  request.outputFolder = OutputFolder(request.set, sFolder);
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolder(request.outputFolder, lock, host)) {
    return {*refusal};
  }
  // The pieces' own folder, when the copy goes elsewhere, is only read: shared with checks, and
  // kept from a split or a join there until the copy is done.
  io::FolderLock piecesLock;
  if (!SameFolder(request.set.folder, request.outputFolder)) {
    if (StepEnding refusal = HoldFolderToRead(request.set.folder, piecesLock)) {
      return {*refusal};
    }
  }
  const StepEnding noHeader = ReadSetHeader(request.set);
  HealingJoin healing;
  if (StepEnding refusal = healing.Look(request.set, !noHeader, host)) {
    return {*refusal};
  }
  if (noHeader && !healing.Needed()) {
    return {*noHeader};
  }
  if (StepEnding refusal = PrepareTheCopy(request)) {
    return {*refusal};
  }
  ProgressCarriedOn shown(host);
  const auto healingJoin = [&] {
    return healing.Join({request.set, request.digests, request.outputFolder, request.outputPath,
                         request.outputName},
                        shown);
  };
  if (healing.Needed()) {
    std::vector<Ending> endings = healingJoin();
    if (!healing.MustLookAgain()) {
      return endings;
    }
    // The lengths did not tell all the damage: the pieces are read against their slices first.
    shown.CarryOn();
    if (StepEnding refusal = healing.LookAgain(request.set, shown)) {
      return {*refusal};
    }
    // A rebuilt piece 1 gives the set's own header, and so perhaps another name for the copy.
    if (healing.RebuildsPieceOne(request.set)) {
      if (StepEnding refusal = PrepareTheCopy(request)) {
        return {*refusal};
      }
    }
    if (healing.Needed()) {
      return healingJoin();
    }
  }
  if (StepEnding refusal = PrepareThePieces(request)) {
    return {*refusal};
  }
  request.slices = healing.ChecksDuringCopy();
  std::vector<int> toRebuild;
  StepEnding failure = CopyWithoutRebuild(request, shown, options, toRebuild);
  if (!toRebuild.empty()) {
    shown.CarryOn();
    if (StepEnding refusal = healing.Mend(request.set, toRebuild)) {
      return {*refusal};
    }
    // A rebuilt piece 1 gives the set's own header, and so perhaps another name for the copy.
    if (toRebuild.front() == 1) {
      if (StepEnding refusal = PrepareTheCopy(request)) {
        return {*refusal};
      }
    }
    if (healing.Needed()) {
      return healingJoin();
    }
  }
  if (failure) {
    return {*failure};
  }
  return {Ending::Done(msg::kJoinDone)};
}

}  // namespace

void JoinPieces(const std::string& sPath, Host& host, const CopyOptions& options,
                const std::string& sFolder) {
  for (const Ending& ending : WithinMemory([&] { return Join(sPath, host, options, sFolder); })) {
    Tell(host, ending);
  }
}

}  // namespace Fonctions

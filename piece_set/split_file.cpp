// The split, in the steps of every command: check the request, hold the folder, prepare (every
// refusal, nothing written), write the pieces under temporary names, put them in place.
#include <algorithm>
#include <vector>

#include "checksum_list.h"
#include "checksum_list_file.h"
#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "named_file.h"
#include "pending_outputs.h"
#include "piece_hashing.h"
#include "process_limits.h"
#include "shared_steps.h"
#include "stale_pieces.h"
#include "watched_flush.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// What the split knows once it has prepared, before it writes anything; its names are its
// source's.
struct SplitRequest : NamedFile {
  std::uint64_t pieceSize = 0;
  io::File source;
  PiecePlan plan;
  HeaderBytes header{};
  bool reserveRoom = false;  // each piece is given its room as it is created
  bool writeList = false;
  FoundList list;  // what stands under the list's name before the split

  std::string PiecePath(std::uint64_t n) const {
    return PieceName(folder, parts.base, static_cast<int>(n));
  }
  // The length of piece n's file: piece 1 also holds the header.
  std::uint64_t PieceLength(std::uint64_t n) const {
    return plan.LengthOf(n) + (n == 1 ? kHeaderSize : 0);
  }
};

StepEnding CheckRequest(const std::string& sPath, std::int32_t lSizeKB, ChecksumList list,
                        SplitRequest& request) {
  request.writeList = list == ChecksumList::kWrite;
  if (!IsValidSizeKB(lSizeKB)) {
    return Ending::Refused(msg::kBadSizeTitle, msg::kBadSize);
  }
  if (StepEnding refusal = NameTheFile(sPath, request)) {
    return refusal;
  }
  request.pieceSize = static_cast<std::uint64_t>(lSizeKB) * 1024;
  return std::nullopt;
}

// Whether any piece name of the new set would land on the source itself, under its own path or
// through a link.
bool SomePieceIsSource(const SplitRequest& request) {
  const std::optional<io::FileIdentity> sourceId = request.source.Identity();
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    const std::string piece = request.PiecePath(n);
    if (piece == request.path || (sourceId && io::IdentityOf(piece) == sourceId)) {
      return true;
    }
  }
  return false;
}

// The names of the set, and the name its join will give the copy, must be names this folder
// can take. Every piece name is as long as the name of piece 1 (the base name and four ASCII
// characters), so that one stands for all.
StepEnding CheckNames(const SplitRequest& request) {
  const std::optional<HeaderContent> readBack = ReadHeader(request.header);
  const std::string firstPiece = request.PiecePath(1);
  const std::string copy = *OutputName(firstPiece, readBack ? readBack->extensionText : "");
  for (const std::string& name : {firstPiece, copy}) {
    if (StepEnding refusal = CheckNameLength(request.folder, name)) {
      return refusal;
    }
  }
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    if (StepEnding refusal = CheckFinalName(request.PiecePath(n))) {
      return refusal;
    }
  }
  return std::nullopt;
}

// The text of the list of the pieces' checksums; before they are known (no digests), one of the
// same length.
std::string ListText(const SplitRequest& request, const std::vector<Sha256Digest>& digests) {
  std::vector<ChecksumEntry> entries;
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    entries.push_back(
        {digests.empty() ? Sha256Digest{} : digests[n - 1], SplitPath(request.PiecePath(n), true)});
  }
  return FormatChecksumList(request.name, entries);
}

// Every file the split will write.
std::vector<NewFile> NewFiles(const SplitRequest& request) {
  std::vector<NewFile> files;
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    files.push_back({SplitPath(request.PiecePath(n), true), request.PieceLength(n)});
  }
  if (request.writeList) {
    files.push_back({request.list.name, ListText(request, {}).size()});
  }
  return files;
}

// A list is written only where no other file holds its name; without one, a list of Morcelo's
// under that name, which would describe earlier pieces, goes with them.
StepEnding CheckList(SplitRequest& request) {
  request.list = LookForChecksumList(request.folder, request.parts.base, false);
  const std::optional<io::FileIdentity> sourceId = request.source.Identity();
  if (request.list.path == request.path || (sourceId && request.list.state != ListFile::kAbsent &&
                                            io::IdentityOf(request.list.path) == sourceId)) {
    // Splitting base.000 itself: never removed, and no list can take its name.
    request.list.state = ListFile::kForeign;
    if (request.writeList) {
      return Ending::Refused(msg::kPieceIsSourceTitle, msg::kPieceIsSource);
    }
  }
  if (!request.writeList) {
    // A file under the list's name that cannot be read may be an earlier list, which would
    // stay beside the new pieces, describing the old ones.
    if (request.list.state == ListFile::kUnreadable) {
      return EndingOfOpen(
          request.list.error, request.list.name,
          Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.list.name)));
    }
    return std::nullopt;
  }
  switch (request.list.state) {
    case ListFile::kForeign:
      return Ending::Refused(msg::kChecksumListTitle, msg::NotAChecksumList(request.list.name));
    case ListFile::kUnreadable:
      return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.list.name));
    case ListFile::kAbsent:
    case ListFile::kMorcelos:
      break;
  }
  return CheckFinalName(request.list.path);
}

StepEnding Prepare(SplitRequest& request) {
  std::error_code ec;
  request.source = io::File::OpenForReading(request.path, ec);
  if (!request.source.IsOpen()) {
    return EndingOfOpen(ec, request.name,
                        Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.name)));
  }
  const std::uint64_t length = request.source.Length(ec);
  if (ec) {
    return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.name));
  }
  if (length == 0) {
    return Ending::Refused(msg::kEmptyTitle, msg::kEmpty);
  }
  request.plan = PlanPieces(length, request.pieceSize);
  if (request.plan.count > kMaxPieceCount) {
    return Ending::Refused(msg::kTooManyTitle, msg::kTooMany);
  }
  if (SomePieceIsSource(request)) {
    return Ending::Refused(msg::kPieceIsSourceTitle, msg::kPieceIsSource);
  }
  request.header = HeaderText(request.parts.extensionField, static_cast<int>(request.plan.count));
  if (StepEnding refusal = CheckNames(request)) {
    return refusal;
  }
  if (StepEnding refusal = CheckList(request)) {
    return refusal;
  }
  return CheckRoom(request.folder, NewFiles(request), request.reserveRoom);
}

// How many finished pieces may wait, open, for their flush. Each flush that follows the creation
// of a new file costs the file system a journal commit and a device cache flush (about 2 ms on
// ext4), so pieces are flushed in batches: the first flush of a batch commits for all of them and
// the others only wait for data whose write-back already started during the copy. A batch takes
// a quarter of the files the process may open at most, so that the rest of the program (the
// window's own files) and the files the command holds besides never run short.
std::size_t FlushBatch() {
  constexpr std::uint64_t kLargest = 256;
  const std::optional<std::uint64_t> limit = io::OpenFileLimit();
  return static_cast<std::size_t>(limit ? std::clamp<std::uint64_t>(*limit / 4, 1, kLargest)
                                        : kLargest);
}

struct FinishedPiece {
  FileToFlush file;
  std::string name;
};

// Waits for the finished pieces to reach the device and closes them; the first that fails is
// named. A stop ends the wait at once.
StepEnding FinishAll(std::vector<FinishedPiece>& pieces, CommandPace& pace) {
  std::vector<FileToFlush> files;
  for (FinishedPiece& piece : pieces) {
    files.push_back(std::move(piece.file));
  }
  const FlushOutcome outcome = FlushWhileWatching(
      std::move(files), [&pace](std::uint64_t onDevice) { return pace.WhileFlushing(onDevice); });
  StepEnding ending;
  if (outcome.result == FlushOutcome::Result::kStopped) {
    ending = Ending::Stopped();
  } else if (outcome.result == FlushOutcome::Result::kFailed) {
    ending = Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieces[outcome.failed].name));
  }
  pace.Flushed();
  pieces.clear();
  return ending;
}

// The list of the pieces' checksums under a temporary name, flushed and closed when it returns.
StepEnding WriteList(const SplitRequest& request, PendingOutputs& outputs, PieceHashing& hashing,
                     CommandPace& pace) {
  if (!AwaitHashing(hashing, 0, [&pace] { return pace.AfterChunk(0); })) {
    return Ending::Stopped();
  }
  std::error_code ec;
  const std::optional<std::vector<Sha256Digest>> digests = hashing.Finish(ec);
  if (!digests) {
    return EndingOfFailure(ec,
                           Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(request.name)));
  }
  const std::string text = ListText(request, *digests);
  io::File list = outputs.Create(request.list.path, ec);
  const bool written = list.IsOpen() && (!request.reserveRoom || list.Reserve(text.size(), ec)) &&
                       list.WriteAll(text.data(), text.size(), ec) && list.Flush(ec);
  if (!list.Close(ec) || !written) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.list.name));
  }
  return std::nullopt;
}

// Every piece under a temporary name, flushed and closed when it returns; with the list of their
// checksums, computed on worker threads as the pieces are copied.
StepEnding WritePieces(SplitRequest& request, PendingOutputs& outputs, Host& host,
                       const CopyOptions& options) {
  RangeCopier copier(options);
  CommandPace pace(host, request.plan.sourceLength);
  std::optional<PieceHashing> hashing;
  if (request.writeList) {
    hashing.emplace();
  }
  // Finished pieces are flushed later, so that their write-back overlaps the copy of the next.
  std::vector<FinishedPiece> unflushed;
  const std::size_t batch = FlushBatch();
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    if (!pace.AtPieceStart()) {
      return Ending::Stopped();
    }
    const std::string pieceName = SplitPath(request.PiecePath(n), true);
    std::error_code ec;
    io::File piece = outputs.Create(request.PiecePath(n), ec);
    if (!piece.IsOpen()) {
      return EndingOfOpen(ec, pieceName,
                          Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)));
    }
    if (request.reserveRoom && !piece.Reserve(request.PieceLength(n), ec)) {
      return EndingOfOpen(ec, pieceName,
                          Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)));
    }
    const std::uint64_t at = n == 1 ? kHeaderSize : 0;
    if (n == 1 && !piece.WriteAll(request.header.data(), request.header.size(), ec)) {
      return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName));
    }
    if (hashing) {
      hashing->BeginPiece();
      if (n == 1 && !hashing->AddBytes(request.header.data(), request.header.size())) {
        return EndingOfFailure(hashing->Failure(), Ending::Failed(msg::kUnreadableTitle,
                                                                  msg::Unreadable(request.name)));
      }
    }
    const std::uint64_t length = request.plan.LengthOf(n);
    const CopyResult copied = copier.Copy(
        request.source, request.plan.OffsetOf(n), length, piece, at,
        [&pace](std::uint64_t done) { return pace.AfterChunk(done); },
        hashing ? &*hashing : nullptr);
    if (copied == CopyResult::kReadFailed && hashing && hashing->FailedPiece()) {
      return EndingOfFailure(hashing->Failure(),
                             Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(request.name)));
    }
    if (StepEnding ending = EndingOfCopy(copied, request.name, pieceName)) {
      return ending;
    }
    if (hashing) {
      hashing->EndPiece();
    }
    pace.PieceDone(length);
    unflushed.push_back({{std::move(piece), request.PieceLength(n)}, pieceName});
    if (unflushed.size() == batch || n == request.plan.count) {
      if (StepEnding failure = FinishAll(unflushed, pace)) {
        return failure;
      }
    }
  }
  return hashing ? WriteList(request, outputs, *hashing, pace) : std::nullopt;
}

// Every file is closed, every temporary removed and the folder let go when this returns. The
// completion is followed by the note on the files an earlier, longer set left.
std::vector<Ending> Split(const std::string& sPath, std::int32_t lSizeKB, Host& host,
                          const CopyOptions& options, ChecksumList list) {
  SplitRequest request;
  if (StepEnding refusal = CheckRequest(sPath, lSizeKB, list, request)) {
    return {*refusal};
  }
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolder(request.folder, lock, host)) {
    return {*refusal};
  }
  if (StepEnding refusal = Prepare(request)) {
    return {*refusal};
  }
  // The pieces hold the source's data: whoever may not read the source may not read them.
  PendingOutputs outputs(request.folder, request.source.PermissionsForData());
  if (!request.writeList && request.list.state == ListFile::kMorcelos) {
    outputs.RemoveOnCommit(request.list.path);
  }
  if (StepEnding failure = WritePieces(request, outputs, host, options)) {
    return {*failure};
  }
  if (StepEnding failure = PutInPlace(outputs)) {
    return {*failure};
  }
  std::vector<Ending> endings{Ending::Done(msg::kSplitDone)};
  if (std::optional<Ending> note = StalePiecesNote(request.folder, request.parts.base,
                                                   static_cast<int>(request.plan.count))) {
    endings.push_back(*note);
  }
  return endings;
}

}  // namespace

void SplitFile(const std::string& sPath, std::int32_t lSizeKB, Host& host,
               const CopyOptions& options, ChecksumList list) {
  for (const Ending& ending :
       WithinMemory([&] { return Split(sPath, lSizeKB, host, options, list); })) {
    Tell(host, ending);
  }
}

}  // namespace Fonctions

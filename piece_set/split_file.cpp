// The split, in the steps of every command: check the request, hold the folder, prepare (every
// refusal, nothing written), write the pieces under temporary names, put them in place.
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "checksum_list.h"
#include "checksum_list_file.h"
#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "lane_copy.h"
#include "messages.h"
#include "named_file.h"
#include "pending_outputs.h"
#include "piece_header.h"
#include "piece_workers.h"
#include "process_limits.h"
#include "progress_on_device.h"
#include "sha256.h"
#include "sha256_lanes.h"
#include "shared_steps.h"
#include "split_recovery.h"
#include "stale_pieces.h"
#include "watched_flush.h"
#include "worker_threads.h"
#include "write_back_watch.h"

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
  std::vector<std::optional<io::Entry>> standing;  // under each piece's name, by number - 1
  std::vector<bool> nameHeldNothing;               // not even a link, by number - 1
  SplitRecovery recovery;

  std::string PiecePath(std::uint64_t n) const {
    return PieceName(folder, parts.base, static_cast<int>(n));
  }
  // The length of piece n's file: piece 1 also holds the header.
  std::uint64_t PieceLength(std::uint64_t n) const {
    return plan.LengthOf(n) + (n == 1 ? kHeaderSize : 0);
  }
};

StepEnding CheckRequest(const std::string& sPath, std::int32_t lSizeKB, ChecksumList list,
                        const std::string& sFolder, std::uint32_t lRecoveryVolumes,
                        SplitRequest& request) {
  request.writeList = list == ChecksumList::kWrite;
  request.recovery.volumes = lRecoveryVolumes;
  if (!IsValidSizeKB(lSizeKB)) {
    return Ending::Refused(msg::kBadSizeTitle, msg::kBadSize);
  }
  if (StepEnding refusal = NameTheFile(sPath, request)) {
    return refusal;
  }
  // From here on the folder is the set's: the source is read through its own path only.
  request.folder = OutputFolder(request, sFolder);
  request.pieceSize = static_cast<std::uint64_t>(lSizeKB) * 1024;
  return std::nullopt;
}

// Whether any piece name of the new set would land on the source itself, under its own path or
// through a link.
bool SomePieceIsSource(const SplitRequest& request) {
  const std::optional<io::FileIdentity> sourceId = request.source.Identity();
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    const std::optional<io::Entry>& standing = request.standing[n - 1];
    if (request.PiecePath(n) == request.path ||
        (sourceId && standing && standing->identity == sourceId)) {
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
    if (StepEnding refusal = CheckFinalName(request.PiecePath(n), request.standing[n - 1])) {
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
  return FormatChecksumList(entries);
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
  files.insert(files.end(), request.recovery.files.begin(), request.recovery.files.end());
  return files;
}

// A list is written only where no other file holds its name; without one, a list of Morcelo's
// under that name, which would describe earlier pieces, goes with them.
StepEnding CheckList(SplitRequest& request) {
  request.list = LookForChecksumList(request.folder, request.parts.base);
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
      return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.list.name))
          .Because(request.list.error);
    case ListFile::kAbsent:
    case ListFile::kMorcelos:
      break;
  }
  return CheckFinalName(request.list.path);
}

// The recovery files of the new pieces, and Morcelo's earlier ones for the base.
StepEnding PlanRecovery(SplitRequest& request) {
  SplitRecovery& recovery = request.recovery;
  recovery.folder = request.folder;
  recovery.base = request.parts.base;
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    recovery.pieces.push_back({SplitPath(request.PiecePath(n), true), request.PieceLength(n)});
  }
  return PlanRecoveryFiles(recovery);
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
    return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.name)).Because(ec);
  }
  if (length == 0) {
    return Ending::Refused(msg::kEmptyTitle, msg::kEmpty);
  }
  request.plan = PlanPieces(length, request.pieceSize);
  if (request.plan.count > kMaxPieceCount) {
    return Ending::Refused(msg::kTooManyTitle, msg::kTooMany);
  }
  // Each piece name looked at once, for the source and for the final-name checks: one that
  // holds nothing (the usual case) in one call, a link followed only where there is one.
  for (std::uint64_t n = 1; n <= request.plan.count; ++n) {
    const bool named = io::Exists(request.PiecePath(n));
    request.standing.push_back(named ? io::LookAt(request.PiecePath(n)) : std::nullopt);
    request.nameHeldNothing.push_back(!named);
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
  if (StepEnding refusal = PlanRecovery(request)) {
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
// named. goOn(bytes of them on the device) false ends the wait at once, as a stop.
StepEnding FinishAll(std::vector<FinishedPiece>& pieces, const PieceChunkDone& goOn) {
  if (pieces.empty()) {
    return std::nullopt;
  }
  std::vector<FileToFlush> files;
  for (FinishedPiece& piece : pieces) {
    files.push_back(std::move(piece.file));
  }
  const FlushOutcome outcome = FlushWhileWatching(std::move(files), goOn);
  StepEnding ending;
  if (outcome.result == FlushOutcome::Result::kStopped) {
    ending = Ending::Stopped();
  } else if (outcome.result == FlushOutcome::Result::kFailed) {
    ending = Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieces[outcome.failed].name))
                 .Because(outcome.error);
  }
  pieces.clear();
  return ending;
}

std::uint64_t BytesOf(const std::vector<FinishedPiece>& pieces) {
  std::uint64_t bytes = 0;
  for (const FinishedPiece& piece : pieces) {
    bytes += piece.file.length;
  }
  return bytes;
}

// The list of the pieces' checksums under a temporary name, flushed and closed when it returns.
StepEnding WriteList(const SplitRequest& request, PendingOutputs& outputs,
                     const std::vector<Sha256Digest>& digests) {
  const std::string text = ListText(request, digests);
  std::error_code ec;
  io::File list = outputs.Create(request.list.path, ec);
  const bool written = list.IsOpen() && (!request.reserveRoom || list.Reserve(text.size(), ec)) &&
                       list.WriteAll(text.data(), text.size(), ec) && list.Flush(ec);
  if (!list.Close(ec) || !written) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.list.name)).Because(ec);
  }
  return std::nullopt;
}

// Fewer pieces hashed together are hashed faster one by one.
constexpr std::uint64_t kSmallestBatch = 6;

// How many workers copy the pieces: those asked for, or as DefaultWorkers says.
unsigned WorkersFor(const CopyOptions& options, const PiecePlan& plan) {
  return options.workers > 0 ? options.workers : DefaultWorkers(plan.sourceLength);
}

// The pieces written by several workers at once: each piece a temporary of its own, created,
// given its room, its header for piece 1, its data copied and, with the list, hashed from the
// bytes written; finished pieces wait, open, for a batched flush.
class PieceWriter {
 public:
  PieceWriter(SplitRequest& request, PendingOutputs& outputs, const CopyOptions& options,
              unsigned workers)
      : request_(request),
        outputs_(outputs),
        begun_(workers),
        unflushed_(workers),
        flushed_(workers),
        batch_(std::max<std::size_t>(FlushBatch() / workers, 1)),
        inMemory_(io::KeepsFilesInMemory(request.folder)) {
    CopyOptions road = options;
    if (options.bufferInMemory && inMemory_) {
      road.useKernelCopy = false;
    }
    copiers_.reserve(workers);
    laneCopiers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
      copiers_.emplace_back(road);
      laneCopiers_.emplace_back(options);
    }
    if (request.writeList) {
      digests_.resize(request.plan.count);
    }
  }

  // Piece n's temporary. Pieces begin one at a time and in order, so that piece 1, whose header
  // announces the set, is the first created: the outputs put it in place last.
  StepEnding BeginPiece(unsigned worker, std::uint64_t n) {
    std::error_code ec;
    io::File& piece = begun_[worker].emplace_back(
        outputs_.Create(request_.PiecePath(n), ec, request_.nameHeldNothing[n - 1]));
    if (!piece.IsOpen()) {
      const std::string pieceName = SplitPath(request_.PiecePath(n), true);
      return EndingOfOpen(ec, pieceName,
                          Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)));
    }
    return std::nullopt;
  }

  // Piece n complete under its temporary name; flushed with its batch.
  StepEnding WritePiece(unsigned worker, std::uint64_t n, const PieceChunkDone& chunkDone) {
    const std::string pieceName = SplitPath(request_.PiecePath(n), true);
    io::File piece = std::move(begun_[worker].back());
    begun_[worker].clear();
    std::error_code ec;
    if (request_.reserveRoom && !piece.Reserve(request_.PieceLength(n), ec)) {
      return EndingOfOpen(ec, pieceName,
                          Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)));
    }
    std::optional<Sha256> sha;
    if (request_.writeList) {
      sha.emplace();
    }
    const std::uint64_t at = n == 1 ? kHeaderSize : 0;
    if (n == 1) {
      if (!piece.WriteAll(request_.header.data(), request_.header.size(), ec)) {
        return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)).Because(ec);
      }
      if (sha) {
        sha->Update(request_.header.data(), request_.header.size());
      }
    }
    if (watch_ != nullptr) {
      copiers_[worker].TellWriteBack(watch_, n);
    }
    const CopyResult copied =
        copiers_[worker].Copy(request_.source, request_.plan.OffsetOf(n), request_.plan.LengthOf(n),
                              piece, at, chunkDone, sha ? &*sha : nullptr);
    if (StepEnding ending =
            EndingOfCopy(copied, request_.name, pieceName, copiers_[worker].Error())) {
      return ending;
    }
    if (sha) {
      const std::optional<Sha256Digest> digest = sha->Final();
      if (!digest) {
        return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(request_.name));
      }
      digests_[n - 1] = *digest;
    }
    return Finished(worker, std::move(piece), n, pieceName, request_.plan.LengthOf(n), chunkDone);
  }

  // Pieces first to first + count - 1, of the set's piece size and none of them piece 1 (whose
  // header makes it longer), copied together and hashed in lanes.
  StepEnding WriteBatch(unsigned worker, std::uint64_t first, std::uint64_t count,
                        const PieceChunkDone& chunkDone) {
    std::vector<io::File> pieces = std::move(begun_[worker]);
    begun_[worker].clear();
    std::vector<LaneRange> ranges;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t n = first + i;
      std::error_code ec;
      if (request_.reserveRoom && !pieces[i].Reserve(request_.PieceLength(n), ec)) {
        const std::string pieceName = SplitPath(request_.PiecePath(n), true);
        return EndingOfOpen(ec, pieceName,
                            Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)));
      }
      ranges.push_back({request_.plan.OffsetOf(n), &pieces[i], n});
    }
    Sha256Lanes hash(count);
    LaneCopier& copier = laneCopiers_[worker];
    const CopyResult copied =
        copier.Copy(request_.source, ranges, request_.plan.pieceSize, chunkDone, hash);
    if (copied != CopyResult::kDone) {
      return EndingOfCopy(copied, request_.name,
                          SplitPath(request_.PiecePath(first + copier.FailedRange()), true),
                          copier.Error());
    }
    const std::optional<std::vector<Sha256Digest>> digests = hash.Final();
    if (!digests) {
      return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(request_.name));
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t n = first + i;
      digests_[n - 1] = (*digests)[i];
      if (StepEnding ending =
              Finished(worker, std::move(pieces[i]), n, SplitPath(request_.PiecePath(n), true),
                       count * request_.plan.pieceSize, chunkDone)) {
        return ending;
      }
    }
    return std::nullopt;
  }

  // The pieces a worker still holds, flushed; goOn is told the bytes of all its pieces on the
  // device.
  StepEnding FinishWorker(unsigned worker, const PieceChunkDone& goOn) {
    const std::uint64_t before = flushed_[worker];
    return FinishAll(unflushed_[worker],
                     [&goOn, before](std::uint64_t onDevice) { return goOn(before + onDevice); });
  }

  // The write-back each copier starts goes to watch, tagged with the piece's number.
  void TellWriteBack(WriteBackWatch& watch) {
    watch_ = &watch;
    for (LaneCopier& copier : laneCopiers_) {
      copier.TellWriteBack(&watch);
    }
  }

  // Whether the folder's file system keeps its files in memory, with no write-back to wait for.
  bool InMemory() const { return inMemory_; }

  // The most pieces a worker may copy together: each one open, so no more than its batch of
  // flushes holds.
  std::uint64_t LargestBatch() const {
    return std::min<std::uint64_t>(Sha256Lanes::kMaxLanes, batch_);
  }

  const std::vector<Sha256Digest>& digests() const { return digests_; }

 private:
  // Piece n complete: closed at once on a file system in memory, which has no device to flush to
  // (no batch waits for a flush that would do nothing); elsewhere flushed with the worker's
  // batch. copied: the bytes of the last pieces the worker copied, where the progress stays.
  StepEnding Finished(unsigned worker, io::File piece, std::uint64_t n,
                      const std::string& pieceName, std::uint64_t copied,
                      const PieceChunkDone& chunkDone) {
    if (inMemory_) {
      std::error_code ec;
      if (!piece.Close(ec)) {
        return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)).Because(ec);
      }
      return std::nullopt;
    }
    std::vector<FinishedPiece>& unflushed = unflushed_[worker];
    unflushed.push_back({{std::move(piece), request_.PieceLength(n)}, pieceName});
    if (unflushed.size() < batch_) {
      return std::nullopt;
    }
    flushed_[worker] += BytesOf(unflushed);
    // The progress stays where the copy left it.
    return FinishAll(unflushed, [&chunkDone, copied](std::uint64_t) { return chunkDone(copied); });
  }

  SplitRequest& request_;
  PendingOutputs& outputs_;
  std::vector<std::vector<io::File>> begun_;           // the pieces each worker has begun
  std::vector<RangeCopier> copiers_;                   // one per worker, with its buffer
  std::vector<LaneCopier> laneCopiers_;                // one per worker, for its batches
  std::vector<std::vector<FinishedPiece>> unflushed_;  // one batch per worker
  std::vector<std::uint64_t> flushed_;                 // bytes of each worker's earlier batches
  std::size_t batch_;
  bool inMemory_;
  std::vector<Sha256Digest> digests_;  // each written by the worker of its piece
  WriteBackWatch* watch_ = nullptr;
};

// Every piece under a temporary name, flushed and closed when it returns, and with the list
// the list of their checksums.
StepEnding WritePieces(SplitRequest& request, PendingOutputs& outputs, Host& host,
                       const CopyOptions& options) {
  PieceWorkers plan{
      .workers = WorkersFor(options, request.plan),
      .count = request.plan.count,
      .totalBytes = request.plan.sourceLength,
      .batches = {},
  };
  PieceWriter writer(request, outputs, options, plan.workers);
  using Together = CopyOptions::PiecesTogether;
  if (request.writeList &&
      (options.piecesTogether == Together::kAlways ||
       (options.piecesTogether == Together::kWhereFaster && Sha256Lanes::Wide()))) {
    // Every piece but the first, which holds the header, and the last when it is shorter.
    plan.batches = {
        .first = 2,
        .last = request.plan.count -
                (request.plan.LengthOf(request.plan.count) < request.plan.pieceSize ? 1 : 0),
        .largest = writer.LargestBatch(),
        .smallest = kSmallestBatch,
    };
  }
  WriteBackWatch watch(!writer.InMemory());
  writer.TellWriteBack(watch);
  ProgressOnDevice shown(host, watch);
  if (StepEnding ending = WorkOnPieces(
          plan, shown,
          [&writer](unsigned worker, std::uint64_t n) { return writer.BeginPiece(worker, n); },
          [&writer](unsigned worker, std::uint64_t n, const PieceChunkDone& chunkDone) {
            return writer.WritePiece(worker, n, chunkDone);
          },
          [&writer](unsigned worker, const PieceChunkDone& goOn) {
            return writer.FinishWorker(worker, goOn);
          },
          [&writer](unsigned worker, std::uint64_t first, std::uint64_t count,
                    const PieceChunkDone& chunkDone) {
            return writer.WriteBatch(worker, first, count, chunkDone);
          })) {
    return ending;
  }
  if (const std::optional<WriteBackWatch::Failure> failed = watch.Finish()) {
    const std::string pieceName = SplitPath(request.PiecePath(failed->tag), true);
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(pieceName)).Because(failed->error);
  }
  // Every byte is on the device.
  shown.ShowFlushProgress(request.plan.sourceLength, request.plan.sourceLength);
  return request.writeList ? WriteList(request, outputs, writer.digests()) : std::nullopt;
}

// Reads piece n's bytes as the split wrote them: its header, then the source's.
bool ReadPieceBack(SplitRequest& request, std::uint64_t n, std::uint64_t at, char* into,
                   std::size_t size) {
  if (n == 1) {
    for (; size > 0 && at < kHeaderSize; --size) {
      *into++ = static_cast<char>(request.header[at++]);
    }
    if (size == 0) {
      return true;
    }
    at -= kHeaderSize;
  }
  std::uint64_t offset = request.plan.OffsetOf(n) + at;
  while (size > 0) {
    std::error_code ec;
    const std::size_t got = request.source.ReadAt(into, size, offset, ec);
    if (ec || got == 0) {
      return false;
    }
    into += got, offset += got, size -= got;
  }
  return true;
}

// Every file is closed, every temporary removed and the folder let go when this returns. The
// completion is followed by the note on the files an earlier, longer set left.
std::vector<Ending> Split(const std::string& sPath, std::int32_t lSizeKB, Host& host,
                          const CopyOptions& options, ChecksumList list, const std::string& sFolder,
                          std::uint32_t lRecoveryVolumes) {
  SplitRequest request;
  if (StepEnding refusal = CheckRequest(sPath, lSizeKB, list, sFolder, lRecoveryVolumes, request)) {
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
  outputs.MarkLike(request.path);
  if (!request.writeList && request.list.state == ListFile::kMorcelos) {
    outputs.RemoveOnCommit(request.list.path);
  }
  // They would describe pieces that are no longer there.
  for (const std::string& path : request.recovery.stale) {
    outputs.RemoveOnCommit(path);
  }
  // Before the copy's threads start, while growing the table of open files costs nothing.
  outputs.Expect(NewFiles(request).size());
  if (StepEnding failure = WritePieces(request, outputs, host, options)) {
    return {*failure};
  }
  CommandPace pace(host, request.plan.sourceLength);
  if (request.recovery.volumes > 0 && !pace.AtPieceStart()) {
    return {Ending::Stopped()};
  }
  if (StepEnding failure = WriteRecoveryFiles(
          request.recovery,
          [&request](std::uint64_t n, std::uint64_t at, char* into, std::size_t size) {
            return ReadPieceBack(request, n, at, into, size);
          },
          outputs, [&] { return pace.AfterChunk(request.plan.sourceLength); })) {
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
               const CopyOptions& options, ChecksumList list, const std::string& sFolder,
               std::uint32_t lRecoveryVolumes) {
  for (const Ending& ending : WithinMemory(
           [&] { return Split(sPath, lSizeKB, host, options, list, sFolder, lRecoveryVolumes); })) {
    Tell(host, ending);
  }
}

}  // namespace Fonctions

/*
 * Computes each piece's checksums on several threads, from the piece's own file or from a copy
 * that is still being written. SetChecksums hands piece numbers to its workers, and Hash() picks
 * the source. Both sources feed PieceHashes through AddBytes(), so a piece's bytes are read once
 * for both digests. A worker that reads the copy sleeps in GrowingCopy::WaitFor() until its bytes
 * are there, and turns to the piece's own file when the copy ends short. Results go into one slot
 * per piece, published by a ready flag. A piece that cannot be read is noted in its slot and the
 * others go on, while a stop ends the work.
 */
#include "piece_checksums.h"

#include <algorithm>

#include "messages.h"
#include "slice_md5.h"
#include "worker_threads.h"

namespace Fonctions {

namespace msg = messages;

namespace {

// Bytes read at a time by one worker.
constexpr std::size_t kChunk = std::size_t{256} << 10;

PieceWorkers PlanOf(const std::vector<PieceFile>& pieces, const std::vector<PieceBytes>& bytes) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // A piece not asked for, or of unknown length, adds nothing to the total that sets the number
    // of workers. It still counts in `count`, so that a piece's number leads straight to its place
    // in the vectors.
    total += std::holds_alternative<NotAsked>(bytes[i]) ? 0 : pieces[i].length.value_or(0);
  }
  return {
      .workers = DefaultWorkers(total), .count = pieces.size(), .totalBytes = total, .batches = {}};
}

// A piece's SHA-256 and, with a slice size, its slice's MD5, from the same bytes.
class PieceHashes {
 public:
  explicit PieceHashes(const Digests& wanted) {
    // With no slice size the SHA-256 is taken even if not asked for, so at least one digest is
    // always computed.
    if (wanted.sha256 || wanted.sliceSize == 0) {
      sha_.emplace();
    }
    if (wanted.sliceSize > 0) {
      md5_.emplace(wanted.sliceSize);
    }
  }

  void Update(const void* data, std::size_t size) {
    if (sha_) {
      sha_->Update(data, size);
    }
    if (md5_) {
      md5_->Update(data, size);
    }
  }

  // The digests into checksum: kDone, or kUnreadable when a library failed.
  void Finish(PieceChecksum& checksum) {
    // A SHA-256 that was not wanted gets an empty digest here, so that below a missing digest
    // means a failure and not a digest left out.
    const std::optional<Sha256Digest> digest = sha_ ? sha_->Final() : Sha256Digest{};
    std::optional<Md5Digest> sliceMd5;
    if (md5_) {
      sliceMd5 = md5_->Final();
    }
    const bool done = digest && (!md5_ || sliceMd5);
    checksum.state = done ? PieceChecksum::State::kDone : PieceChecksum::State::kUnreadable;
    checksum.digest = digest.value_or(Sha256Digest{});
    checksum.sliceMd5 = done ? sliceMd5 : std::nullopt;
  }

 private:
  std::optional<Sha256> sha_;
  std::optional<SliceMd5> md5_;
};

// Adds `length` bytes read by `read(buffer, size, at, ec)` to sha, a chunk at a time.
template <typename Read>
StepEnding AddBytes(PieceHashes& sha, std::uint64_t length, char* buffer, Read read,
                    const PieceChunkDone& chunkDone, PieceChecksum& checksum) {
  std::error_code ec;
  for (std::uint64_t at = 0; at < length;) {
    // A length of 600 KiB is read as 256, 256 and 88 KiB.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - at));
    const std::optional<std::size_t> got = read(buffer, size, at, ec);
    if (!got) {
      // Nothing is returned in three cases: all bytes added, unreadable, or not there. The caller
      // tells them apart by checksum.state and by what its own `read` noted.
      return std::nullopt;  // not there: the caller reads it elsewhere
    }
    if (ec == std::errc::interrupted) {
      return Ending::Stopped();
    }
    if (ec || *got < size) {
      checksum.state = PieceChecksum::State::kUnreadable;
      return std::nullopt;
    }
    sha.Update(buffer, *got);
    at += *got;
    if (!chunkDone(at)) {
      return Ending::Stopped();
    }
  }
  return std::nullopt;
}

// The piece's checksum from its own file.
StepEnding HashOwnFile(const PieceFile& piece, const Digests& wanted, char* buffer,
                       const PieceChunkDone& chunkDone, PieceChecksum& checksum) {
  io::File file;
  if (StepEnding why = OpenPiece(piece, file)) {
    checksum.state = PieceChecksum::State::kUnopened;
    checksum.why = std::move(why);
    // A failure has a kind and stays in the checksum, so that the worker goes on to other pieces;
    // an ending without one is passed on.
    return checksum.why->kind ? StepEnding() : checksum.why;  // a stop ends them all
  }
  PieceHashes sha(wanted);
  const auto read = [&file](char* into, std::size_t size, std::uint64_t at, std::error_code& ec) {
    return std::optional(file.ReadAt(into, size, at, ec));
  };
  if (StepEnding stop = AddBytes(sha, *piece.length, buffer, read, chunkDone, checksum)) {
    return stop;
  }
  if (checksum.state != PieceChecksum::State::kUnreadable) {
    sha.Finish(checksum);
  }
  return std::nullopt;
}

// The piece's checksum from the copy, as soon as the copy holds its bytes; from its own file
// when the copy ends short of them.
StepEnding HashFromCopy(const PieceFile& piece, const InTheCopy& from, char* buffer,
                        const PieceChunkDone& chunkDone, PieceChecksum& checksum) {
  PieceHashes sha(from.digests);
  // The header comes from memory and the copy holds the data alone, so `at` and the progress told
  // to chunkDone leave the header out.
  if (piece.dataStart > 0) {
    sha.Update(from.header->data(), from.header->size());
  }
  bool inCopy = true;
  const auto read = [&](char* into, std::size_t size, std::uint64_t at,
                        std::error_code& ec) -> std::optional<std::size_t> {
    // Waits for the end of the chunk, not its start: with offset 1000, at 262144 and size 262144,
    // the copy must have reached 525288.
    if (!from.copy->WaitFor(from.offset + at + size)) {
      inCopy = false;
      return std::nullopt;
    }
    return from.copy->ReadAt(into, size, from.offset + at, ec);
  };
  if (StepEnding stop = AddBytes(sha, *piece.DataLength(), buffer, read, chunkDone, checksum)) {
    return stop;
  }
  if (!inCopy) {
    // The copy may end after some chunks were hashed. That partial hash is dropped, progress goes
    // back to 0, and HashOwnFile() starts afresh from the first byte.
    return chunkDone(0) ? HashOwnFile(piece, from.digests, buffer, chunkDone, checksum)
                        : Ending::Stopped();
  }
  if (checksum.state != PieceChecksum::State::kUnreadable) {
    sha.Finish(checksum);
  }
  return std::nullopt;
}

}  // namespace

StepEnding OpenPiece(const PieceFile& piece, io::File& file) {
  std::error_code ec;
  std::uint64_t length = 0;
  file = io::File::OpenForReading(piece.path, ec, &length);
  if (!file.IsOpen()) {
    if (ec == std::errc::no_such_file_or_directory) {
      return Ending::Failed(msg::kMissingPieceTitle, msg::MissingPiece(piece.name));
    }
    return EndingOfOpen(ec, piece.name,
                        Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name)));
  }
  // The length must be known by now. A file of another size is refused before any hashing, and
  // AddBytes() can then ask for exactly that many bytes.
  if (length != *piece.length) {
    return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name));
  }
  return std::nullopt;
}

GrowingCopy::GrowingCopy(io::File readBack)
    : file_(std::move(readBack)), start_(std::chrono::steady_clock::now()) {}

void GrowingCopy::End() {
  std::lock_guard lock(mutex_);
  // Set under the mutex, so that a waiter between its check and its sleep cannot miss the
  // notification.
  over_ = true;
  ended_.notify_all();
}

std::chrono::nanoseconds GrowingCopy::TimeToReach(std::uint64_t length, std::uint64_t now) const {
  // A worker stays close behind a fast copy, and one behind a copy that stalls wakes seldom.
  constexpr std::chrono::nanoseconds kShortest = std::chrono::microseconds(50);
  constexpr std::chrono::nanoseconds kLongest = std::chrono::milliseconds(5);
  if (now == 0) {
    return kShortest;
  }
  const std::chrono::nanoseconds elapsed = std::chrono::steady_clock::now() - start_;
  // The copy's average speed so far foretells the wait: 100 MB in 1 s with 0.25 MB missing gives
  // 2.5 ms, while 1 MB missing gives 10 ms, cut to 5. `length` must exceed `now`, or the unsigned
  // difference wraps; WaitFor() calls it under that condition.
  const double wanted = static_cast<double>(elapsed.count()) * static_cast<double>(length - now) /
                        static_cast<double>(now);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::clamp(
      wanted, static_cast<double>(kShortest.count()), static_cast<double>(kLongest.count()))));
}

bool GrowingCopy::WaitFor(std::uint64_t length) {
  std::uint64_t now = length_.load(std::memory_order_acquire);
  if (now >= length) {
    return true;
  }
  std::unique_lock lock(mutex_);
  while (!over_ && now < length) {
    ended_.wait_for(lock, TimeToReach(length, now));
    now = length_.load(std::memory_order_acquire);
  }
  // Read again, since the copy may have grown before it ended: bytes already there count even when
  // it is over.
  return length_.load(std::memory_order_acquire) >= length;
}

std::size_t GrowingCopy::ReadAt(void* buffer, std::size_t size, std::uint64_t offset,
                                std::error_code& ec) {
  return file_.ReadAt(buffer, size, offset, ec);
}

// PlanOf() reads bytes_, as the parameter has been moved from by then.
SetChecksums::SetChecksums(const std::vector<PieceFile>& pieces, std::vector<PieceBytes> bytes)
    : pieces_(pieces),
      bytes_(std::move(bytes)),
      checksums_(pieces.size()),
      ready_(std::make_unique<std::atomic<bool>[]>(pieces.size())),
      buffers_(PlanOf(pieces, bytes_).workers),
      workers_(PlanOf(pieces, bytes_),
               [this](unsigned worker, std::uint64_t n, const PieceChunkDone& chunkDone) {
                 return Hash(worker, n, chunkDone);
               }) {}

StepEnding SetChecksums::Hash(unsigned worker, std::uint64_t n, const PieceChunkDone& chunkDone) {
  const std::size_t i = n - 1;
  if (std::holds_alternative<NotAsked>(bytes_[i])) {
    return std::nullopt;
  }
  if (!buffers_[worker]) {
    // Each worker allocates its buffer at its first piece and reuses it for later ones; the slot
    // is its own, so no lock is needed.
    buffers_[worker].reset(new char[kChunk]);
  }
  char* const buffer = buffers_[worker].get();
  const InTheCopy* inCopy = std::get_if<InTheCopy>(&bytes_[i]);
  StepEnding ending = inCopy != nullptr
                          ? HashFromCopy(pieces_[i], *inCopy, buffer, chunkDone, checksums_[i])
                          : HashOwnFile(pieces_[i], std::get<OwnFile>(bytes_[i]).digests, buffer,
                                        chunkDone, checksums_[i]);
  if (!ending) {
    // Released after the checksum is written, so that a thread which acquires the flag sees it
    // whole. Unreadable pieces become ready too; stopped ones and those not asked for do not.
    ready_[i].store(true, std::memory_order_release);
  }
  return ending;
}

void SetChecksums::Stop() {
  workers_.Stop();
  for (const PieceBytes& from : bytes_) {
    if (const InTheCopy* inCopy = std::get_if<InTheCopy>(&from)) {
      // Wakes the workers asleep in WaitFor(), which would otherwise wait for bytes that may not
      // come.
      inCopy->copy->End();
    }
  }
}

bool SetChecksums::Wait(Host& host) {
  const StepEnding ending = workers_.Wait(host);
  // A stop requested as the last piece finishes still counts as a stop.
  return !ending && !host.StopRequested();
}

std::optional<std::vector<PieceChecksum>> HashPieces(const std::vector<PieceFile>& pieces,
                                                     const std::vector<bool>& wanted, Host& host) {
  std::vector<PieceBytes> bytes(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (wanted[i]) {
      bytes[i] = OwnFile{};
    }
  }
  SetChecksums checksums(pieces, std::move(bytes));
  if (!checksums.Wait(host)) {
    return std::nullopt;
  }
  std::vector<PieceChecksum> result;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // One entry per piece, in the same order, so that the places match `pieces`; those not wanted
    // keep the checksum they were constructed with.
    result.push_back(checksums.Of(i));
  }
  return result;
}

}  // namespace Fonctions

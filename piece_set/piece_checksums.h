// The SHA-256 of whole pieces of a set, keyed by piece number, and where asked the MD5 of the
// recovery slice each piece is: each read once, by the workers of the set (one per processor the
// process may run on, at most 8), every worker into its own buffer, from the piece's own file or,
// in a join, from the copy as it is written.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "command_ending.h"
#include "fonctions.h"
#include "md5.h"
#include "piece_workers.h"
#include "set_files.h"
#include "sha256.h"

namespace Fonctions {

// Opens a piece for its copy or its checksum; it must still have the length that was checked.
StepEnding OpenPiece(const PieceFile& piece, io::File& file);

// What became of one piece's checksum.
struct PieceChecksum {
  enum class State { kNotAsked, kDone, kUnopened, kUnreadable };
  State state = State::kNotAsked;
  Sha256Digest digest{};      // with kDone
  std::optional<Ending> why;  // with kUnopened: missing, unreadable or a stop (OpenPiece's)
  // With kDone when a slice size was given: the piece's bytes zero-padded to it.
  std::optional<Md5Digest> sliceMd5{};
};

// The copy a join writes, read back (through a second handle of it) as it grows, so that the
// bytes hashed are the bytes written.
class GrowingCopy {
 public:
  explicit GrowingCopy(io::File readBack);

  // The copy holds its first `length` bytes.
  void Grew(std::uint64_t length) { length_.store(length, std::memory_order_release); }
  // The copy writes no more: what it does not hold is read from the pieces' own files.
  void End();
  // Waits until the copy holds its first `length` bytes; false once it ended short of them.
  bool WaitFor(std::uint64_t length);
  // Up to size bytes from offset, as ReadAt; safe from several workers at once.
  std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset, std::error_code& ec);

 private:
  // The time the copy needs, at its pace so far, to go from `now` bytes to `length`.
  std::chrono::nanoseconds TimeToReach(std::uint64_t length, std::uint64_t now) const;

  io::File file_;
  // The copy wakes no worker as it grows: the system puts a worker woken by the copy on the
  // copy's own processor, which the copy then loses while the worker hashes. A waiting worker
  // sleeps for the time the copy needs to reach its bytes and looks again; only the end wakes
  // it early.
  std::chrono::steady_clock::time_point start_;
  std::atomic<std::uint64_t> length_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
};

// Where a piece's bytes are read for its checksum: not at all, its own file, or the range of a
// join's copy that holds its data from `offset` on (piece 1's header, which the copy lacks,
// comes first from the set's header). A piece the copy ends short of is read from its file.
// With a slice size (not 0), the slice's MD5 is computed from the same bytes, and the SHA-256
// only when it is asked for too.
struct NotAsked {};
struct Digests {
  std::uint64_t sliceSize = 0;
  bool sha256 = true;
};
struct OwnFile {
  Digests digests{};
};
struct InTheCopy {
  GrowingCopy* copy = nullptr;
  std::uint64_t offset = 0;
  const HeaderBytes* header = nullptr;
  Digests digests{};
};
using PieceBytes = std::variant<NotAsked, OwnFile, InTheCopy>;

// The checksums of a set's pieces, computed by workers beside the caller: pieces[i]'s from
// bytes[i]. Each one is ready (Ready) once its worker is done with it.
class SetChecksums {
 public:
  SetChecksums(const std::vector<PieceFile>& pieces, std::vector<PieceBytes> bytes);
  // Stops what is left; no worker waits for a copy any longer.
  ~SetChecksums() { Stop(); }
  SetChecksums(const SetChecksums&) = delete;
  SetChecksums& operator=(const SetChecksums&) = delete;

  // Piece i's checksum, once Ready(i) (or after Wait); kNotAsked until then.
  const PieceChecksum& Of(std::size_t i) const { return checksums_[i]; }
  bool Ready(std::size_t i) const { return ready_[i].load(std::memory_order_acquire); }
  // The workers stop at their next chunk, and those that wait for a copy at once.
  void Stop();
  // Gives the host its turns and the bytes read until every checksum is known; false when asked
  // to stop.
  bool Wait(Host& host);

 private:
  StepEnding Hash(unsigned worker, std::uint64_t n, const PieceChunkDone& chunkDone);

  const std::vector<PieceFile>& pieces_;
  std::vector<PieceBytes> bytes_;
  std::vector<PieceChecksum> checksums_;
  std::unique_ptr<std::atomic<bool>[]> ready_;
  std::vector<std::unique_ptr<char[]>> buffers_;  // one per worker
  WorkersBeside workers_;
};

// The checksums of pieces[i] for every i with wanted[i]; the others are kNotAsked. Nothing when
// it was asked to stop.
std::optional<std::vector<PieceChecksum>> HashPieces(const std::vector<PieceFile>& pieces,
                                                     const std::vector<bool>& wanted, Host& host);

}  // namespace Fonctions

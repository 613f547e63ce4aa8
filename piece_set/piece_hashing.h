// The SHA-256 of every piece of a command, computed on worker threads while the command copies:
// the copy hands over each range it has just moved (hashed from a mapping of the file it was read
// from, where the page cache still holds it) or the bytes of its own buffer, and collects one
// digest per piece, in piece order. Pieces are independent, so several are hashed at once; the
// bytes of one piece are hashed in the order they were handed over.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "file_io.h"
#include "sha256.h"

namespace Fonctions {

struct HashingOptions {
  // Threads that hash, all started at once; 0 starts them as pieces wait that the busy workers
  // cannot take, up to one per processor this process may run on and at most 8. A copy that
  // hashing keeps up with so keeps few threads, warm, and leaves the other processors alone.
  unsigned workers = 0;
  // Bytes of one mapped window; each worker holds at most one at a time. Each window's unmapping
  // interrupts the copy's processor to flush its address cache, so windows are not small; eight
  // of them still keep the process well under 16 MiB.
  std::size_t window = std::size_t{1} << 20;
  // Bytes handed over by copy that may wait for a worker; AddBytes waits beyond that.
  std::size_t pendingBytes = std::size_t{4} << 20;
  // Ranges handed over that may wait for a worker (each holds its file open); AddRange waits
  // beyond that.
  std::size_t pendingRanges = 32;
};

// One per processor this process may run on, at most 8.
unsigned DefaultHashWorkers();

class PieceHashing {
 public:
  explicit PieceHashing(HashingOptions options = {});
  // Cancels whatever is left and waits for the workers.
  ~PieceHashing();
  PieceHashing(const PieceHashing&) = delete;
  PieceHashing& operator=(const PieceHashing&) = delete;

  // Starts the next piece (the first is 0); ends the one before if it is still open. Every
  // Add* below goes to this piece. Returns its number.
  std::size_t BeginPiece();
  // Bytes the caller holds (a header, a chunk of the copy's buffer), copied. Waits while too many
  // bytes wait for a worker. False once the hashing failed or was cancelled.
  bool AddBytes(const void* data, std::size_t size);
  // The same for bytes the caller gives away.
  bool AddBytes(std::unique_ptr<char[]> bytes, std::size_t size);
  // A range of an open file, hashed by a worker from a read-only mapping; the caller may close
  // the file at once. Waits while too many ranges wait for a worker. False once the hashing
  // failed or was cancelled.
  bool AddRange(const io::File& file, std::uint64_t offset, std::uint64_t length);
  // No more bytes for the current piece.
  void EndPiece();

  // The digest of a piece whose hashing is over; nothing while it goes on (or after a failure).
  std::optional<Sha256Digest> DigestOf(std::size_t piece) const;
  // Waits up to timeout until no more than atMost of the pieces begun so far (the open one
  // included) are still being hashed; true once they are, or once the hashing failed or was
  // cancelled, false when the time ran out.
  bool WaitUntilUnfinished(std::size_t atMost, std::chrono::milliseconds timeout);
  // Ends the current piece and waits for every digest. Nothing after a failure (FailedPiece()
  // and ec say which piece and why) or a cancel.
  std::optional<std::vector<Sha256Digest>> Finish(std::error_code& ec);
  // Stops every worker after the window it is hashing; Add* and Finish fail from then on. Safe
  // from any thread.
  void Cancel();

  // The piece whose bytes could not be read or hashed, once Finish or an Add* failed.
  std::optional<std::size_t> FailedPiece() const;
  // And why.
  std::error_code Failure() const;
  // Bytes hashed so far, over all pieces, for a progress bar; it grows by whole ranges.
  std::uint64_t HashedBytes() const { return hashed_.load(std::memory_order_relaxed); }

 private:
  struct Job;
  struct Item;

  void Work();
  // Wakes or starts a worker for the pieces that wait, if the busy ones are not enough or the
  // caller must wait for them; the mutex is held.
  void CallWorker(bool producerWaits = false);
  bool StartWorker();
  // The lowest-numbered piece that no worker holds and that has work; nullptr when none.
  Job* NextJob();
  bool Enqueue(Item item);
  void Fail(std::size_t piece, std::error_code ec);
  void FailLocked(std::size_t piece, std::error_code ec);

  HashingOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable workReady_;  // workers wait for items, for the end, for a cancel
  std::condition_variable progress_;   // the copy waits for room, Finish for the last digest
  std::vector<std::unique_ptr<Job>> jobs_;
  bool pieceOpen_ = false;
  std::size_t pending_ = 0;
  std::size_t pendingRanges_ = 0;
  std::size_t unfinished_ = 0;
  unsigned mostWorkers_ = 1;
  unsigned idle_ = 0;          // workers waiting for work
  std::size_t claimable_ = 0;  // pieces with work that no worker holds
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> hashed_{0};
  std::optional<std::size_t> failedPiece_;
  std::error_code failure_;
  std::vector<std::thread> workers_;
};

}  // namespace Fonctions

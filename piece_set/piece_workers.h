// Pieces worked on by several threads at once, each taking the next piece not yet taken, while
// the calling thread gives the host its turns: the progress it shows is the bytes of every
// worker, and a stop it asks for reaches every worker after the chunk it is on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "command_ending.h"
#include "fonctions.h"

namespace Fonctions {

// Called after every chunk of a piece with the bytes done so far in that piece; false stops the
// piece.
using PieceChunkDone = std::function<bool(std::uint64_t)>;
// The first step of piece n on worker `worker` (0 to workers - 1), such as the creation of its
// file: one piece at a time, never during a turn of the host; nothing when it is done.
using PieceBegin = std::function<StepEnding(unsigned worker, std::uint64_t n)>;
// The rest of the work of worker `worker` on piece n (1 to count); nothing when it is done.
using PieceWork =
    std::function<StepEnding(unsigned worker, std::uint64_t n, const PieceChunkDone& chunkDone)>;
// The same for pieces first to first + count - 1 taken together; chunkDone is told the bytes done
// so far in all of them.
using PieceBatchWork = std::function<StepEnding(
    unsigned worker, std::uint64_t first, std::uint64_t count, const PieceChunkDone& chunkDone)>;
// What worker `worker` still holds once no piece is left (a batch of flushes); nothing when it
// is done. goOn(bytes of it done so far) is false once the work is to stop, and on the calling
// thread gives the host its turns.
using WorkerEnd = std::function<StepEnding(unsigned worker, const PieceChunkDone& goOn)>;

// The run of pieces first to last that a worker may take several at a time, up to `largest`,
// so that workers end together: each takes a share of what is left, and a share smaller than
// `smallest` is taken one piece at a time.
struct PieceBatches {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // before first: no batches
  std::uint64_t largest = 1;
  std::uint64_t smallest = 2;

  // How many pieces a worker takes from piece n on, while `workers` work.
  std::uint64_t SizeFrom(std::uint64_t n, unsigned workers) const;
};

struct PieceWorkers {
  unsigned workers = 1;  // at most; with 1, the calling thread works alone
  std::uint64_t count = 0;
  std::uint64_t totalBytes = 0;  // of all pieces, for the progress
  PieceBatches batches;          // taken by the batch work where WorkOnPieces is given one
};

// Works on every piece, then ends every worker. The host has a turn for each piece begun; no
// piece begins during a turn (a question asked as the window is closed), and a host whose turns
// are slow sets the pace, no more than one piece per worker ahead of its turns. A failure stops
// the other workers: the ending of the lowest-numbered piece that failed is the command's, a stop
// when the host asked for one and nothing failed. An exception in a worker is thrown again here,
// once every worker is over. With a batch work, the plan's batches go to it: each of their pieces
// is begun, and has its turn, as for one piece, and a failure counts as one of the batch's first
// piece.
StepEnding WorkOnPieces(const PieceWorkers& plan, Host& host, const PieceBegin& begin,
                        const PieceWork& work, const WorkerEnd& end,
                        const PieceBatchWork& batchWork = nullptr);

// The same workers beside a calling thread that goes on with work of its own and gives the host
// its turns itself (the join's copy, while the pieces it wrote are hashed): pieces begin as soon
// as a worker is free, whatever the host's pace. The work of a piece that waits for the caller
// must also end when the caller says so (see Stop).
class WorkersBeside {
 public:
  // Starts the workers, at most one per piece; with none started (the system refused every
  // thread) Wait works on every piece on the calling thread.
  WorkersBeside(const PieceWorkers& plan, const PieceWork& work);
  // Stops what is left and waits for the workers.
  ~WorkersBeside();
  WorkersBeside(const WorkersBeside&) = delete;
  WorkersBeside& operator=(const WorkersBeside&) = delete;

  // The workers stop after the chunk they are on and begin no more pieces.
  void Stop();
  // Gives the host turns and the progress of the workers until every piece is worked on or a
  // stop; then the ending, as WorkOnPieces gives it.
  StepEnding Wait(Host& host);

 private:
  class Shared;
  PieceWorkers plan_;
  PieceWork work_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace Fonctions

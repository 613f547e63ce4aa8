#include "piece_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "command_pace.h"
#include "worker_threads.h"

namespace Fonctions {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough for a smooth progress bar; the host's event loop gets its turn every 100 ms.
constexpr std::chrono::milliseconds kProgressEvery{20};
// A host whose turns take longer (a window that draws, a question it asks) sets the pace: no
// more pieces begin than there are workers ahead of the turns it had, as with one worker, where
// each turn holds the copy. A quicker one (a command line) lets the workers run on.
constexpr std::chrono::milliseconds kSlowTurn{2};

struct PieceSteps {
  const PieceBegin& begin;
  const PieceWork& work;
  const WorkerEnd& end;
  const PieceBatchWork& batchWork;
  const PieceBatches& batches;
};

// The pieces a worker has taken: first to first + count - 1.
struct Taken {
  std::uint64_t first = 0;
  std::uint64_t count = 1;
};

class SharedWork {
 public:
  // Paced: the host has a turn as each piece begins, and a slow one holds the workers back.
  SharedWork(const PieceWorkers& plan, PieceSteps steps, bool paced)
      : plan_(plan), steps_(steps), paced_(paced), slowHost_(paced) {}

  // Asks every worker to stop after its chunk.
  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    turnOver_.notify_all();
  }

  // Starts up to `workers` threads; false when none could start.
  bool Start(unsigned workers) {
    workers_ = workers;
    for (unsigned i = 0; i < workers; ++i) {
      {
        std::lock_guard lock(mutex_);
        ++running_;
      }
      try {
        threads_.push_back(StartWorkerThread([this, i] { Run(i); }));
      } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        --running_;
        break;  // fewer workers do the same work
      }
    }
    return !threads_.empty();
  }

  // Gives the host its turns until every worker is over, one as each piece begins and the
  // progress of all workers between them; then the command's ending.
  StepEnding Watch(Host& host) {
    CommandPace pace(host, plan_.totalBytes);
    bool asked = false;  // the host asked to stop
    for (bool over = false; !over;) {
      std::uint64_t begun = 0;
      std::uint64_t turns = 0;
      {
        std::unique_lock lock(mutex_);
        over_.wait_for(lock, kProgressEvery,
                       [this] { return running_ == 0 || (slowHost_ && begun_ > turnsGiven_); });
        over = running_ == 0;
        begun = begun_;
        turns = turnsGiven_;
        inTurn_ = true;
      }
      Clock::duration longest{};
      if (!paced_) {
        turns = begun;
      }
      for (; turns < begun; ++turns) {
        const Clock::time_point start = Clock::now();
        asked = !pace.AtPieceStart() || asked;
        asked = !pace.AfterChunk(bytes_.load(std::memory_order_relaxed)) || asked;
        longest = std::max(longest, Clock::now() - start);
      }
      asked = !pace.AfterChunk(bytes_.load(std::memory_order_relaxed)) || asked;
      if (const std::uint64_t onDevice = onDevice_.load(std::memory_order_relaxed); onDevice > 0) {
        asked = !pace.WhileFlushing(onDevice) || asked;  // the workers' last flushes
      }
      {
        std::lock_guard lock(mutex_);
        inTurn_ = false;
        if (paced_ && turnsGiven_ < turns) {
          slowHost_ = longest >= kSlowTurn;
        }
        turnsGiven_ = turns;
        stop_ = stop_ || asked;
      }
      turnOver_.notify_all();
      if (asked) {
        // Again at every round: a worker may have entered its call after the last signal.
        for (std::thread& thread : threads_) {
          InterruptWorker(thread);
        }
      }
    }
    for (std::thread& thread : threads_) {
      thread.join();
    }
    if (exception_) {
      std::rethrow_exception(exception_);
    }
    if (failure_) {
      return std::move(failure_->second);
    }
    return stop_ ? StepEnding(Ending::Stopped()) : std::nullopt;
  }

 private:
  void Run(unsigned worker) {
    try {
      TakePieces(worker);
      std::uint64_t reported = 0;
      const PieceChunkDone goOn = [this, &reported](std::uint64_t onDevice) {
        onDevice_.fetch_add(onDevice - reported, std::memory_order_relaxed);
        reported = onDevice;
        return !stop_.load(std::memory_order_relaxed);
      };
      if (StepEnding ending = steps_.end(worker, goOn)) {
        Record(std::numeric_limits<std::uint64_t>::max(), std::move(*ending));
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!exception_) {
        exception_ = std::current_exception();
      }
      stop_ = true;
    }
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    over_.notify_all();
    turnOver_.notify_all();
  }

  // The next pieces, begun; nothing once none is left or the work stops.
  std::optional<Taken> BeginNext(unsigned worker) {
    std::unique_lock lock(mutex_);
    turnOver_.wait(lock, [this] {
      return stop_ || (!inTurn_ && (!slowHost_ || begun_ - turnsGiven_ < workers_));
    });
    if (stop_ || next_ > plan_.count) {
      return std::nullopt;
    }
    // A host that sets the pace has its turns piece by piece, as with one worker.
    const Taken taken{
        next_, steps_.batchWork && !slowHost_ ? steps_.batches.SizeFrom(next_, workers_) : 1};
    next_ += taken.count;
    begun_ += taken.count;
    if (slowHost_) {
      over_.notify_all();  // its turn lets the next pieces begin
    }
    for (std::uint64_t n = taken.first; n < taken.first + taken.count; ++n) {
      if (StepEnding ending = steps_.begin(worker, n)) {
        lock.unlock();
        Stop(n, std::move(*ending));
        return std::nullopt;
      }
    }
    return taken;
  }

  void TakePieces(unsigned worker) {
    while (const std::optional<Taken> taken = BeginNext(worker)) {
      std::uint64_t reported = 0;
      const PieceChunkDone chunkDone = [this, &reported](std::uint64_t done) {
        bytes_.fetch_add(done - reported, std::memory_order_relaxed);
        reported = done;
        return !stop_.load(std::memory_order_relaxed);
      };
      // No other worker's piece comes between those of a batch: its first piece orders its
      // failure among theirs.
      if (StepEnding ending = taken->count > 1
                                  ? steps_.batchWork(worker, taken->first, taken->count, chunkDone)
                                  : steps_.work(worker, taken->first, chunkDone)) {
        Stop(taken->first, std::move(*ending));
        return;
      }
    }
  }

  // A piece's failure, or its stop.
  void Stop(std::uint64_t n, Ending ending) {
    if (ending.kind) {
      Record(n, std::move(ending));
    }
    std::lock_guard lock(mutex_);
    stop_ = true;
    turnOver_.notify_all();
  }

  void Record(std::uint64_t n, Ending ending) {
    std::lock_guard lock(mutex_);
    if (!failure_ || n < failure_->first) {
      failure_.emplace(n, std::move(ending));
    }
    stop_ = true;
    turnOver_.notify_all();
  }

  const PieceWorkers& plan_;
  PieceSteps steps_;
  const bool paced_;
  unsigned workers_ = 0;
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> onDevice_{0};  // of the pieces in the workers' last flushes
  std::mutex mutex_;
  std::condition_variable over_;      // a piece begun, or a worker over
  std::condition_variable turnOver_;  // the host's turn over, or the work stopped
  unsigned running_ = 0;
  std::uint64_t next_ = 1;
  std::uint64_t begun_ = 0;       // pieces begun by a worker
  std::uint64_t turnsGiven_ = 0;  // turns the host had as pieces began
  bool inTurn_ = false;
  bool slowHost_;  // paced, until its first turns show otherwise
  std::optional<std::pair<std::uint64_t, Ending>> failure_;
  std::exception_ptr exception_;
  std::vector<std::thread> threads_;
};

// One worker, the calling thread: the host's turns come between its chunks.
StepEnding WorkAlone(const PieceWorkers& plan, Host& host, PieceSteps steps) {
  CommandPace pace(host, plan.totalBytes);
  for (std::uint64_t n = 1; n <= plan.count;) {
    const std::uint64_t count = steps.batchWork ? steps.batches.SizeFrom(n, 1) : 1;
    for (std::uint64_t i = n; i < n + count; ++i) {
      if (!pace.AtPieceStart()) {
        return Ending::Stopped();
      }
      if (StepEnding ending = steps.begin(0, i)) {
        return ending;
      }
    }
    std::uint64_t done = 0;
    const PieceChunkDone chunkDone = [&pace, &done](std::uint64_t inPieces) {
      done = inPieces;
      return pace.AfterChunk(inPieces);
    };
    if (StepEnding ending =
            count > 1 ? steps.batchWork(0, n, count, chunkDone) : steps.work(0, n, chunkDone)) {
      return ending;
    }
    pace.PieceDone(done);
    n += count;
  }
  return steps.end(0, [&pace](std::uint64_t onDevice) { return pace.WhileFlushing(onDevice); });
}

// Asks the workers left to stop, and shows nothing: for a command that ends on a failure of its
// own.
class StoppingHost : public Host {
 public:
  void DoEvents() override {}
  void ShowMessage(MessageKind, const std::string&, const std::string&) override {}
  bool StopRequested() override { return true; }
};

const PieceBatches kNoBatches{};

StepEnding NothingToBegin(unsigned, std::uint64_t) {
  return std::nullopt;
}
StepEnding NothingToEnd(unsigned, const PieceChunkDone&) {
  return std::nullopt;
}

}  // namespace

class WorkersBeside::Shared {
 public:
  Shared(const PieceWorkers& plan, const PieceWork& work)
      : begin_(NothingToBegin),
        end_(NothingToEnd),
        work_(plan, {begin_, work, end_, noBatch_, kNoBatches}, false) {}
  PieceBegin begin_;
  WorkerEnd end_;
  PieceBatchWork noBatch_;  // the same work for every piece
  SharedWork work_;
  bool started = false;
  bool waited = false;
};

WorkersBeside::WorkersBeside(const PieceWorkers& plan, const PieceWork& work)
    : plan_(plan), work_(work), shared_(std::make_unique<Shared>(plan_, work_)) {
  const auto workers = static_cast<unsigned>(std::min<std::uint64_t>(plan_.workers, plan_.count));
  shared_->started = workers > 0 && shared_->work_.Start(workers);
}

WorkersBeside::~WorkersBeside() {
  if (shared_->started && !shared_->waited) {
    Stop();
    StoppingHost quiet;
    try {
      (void)shared_->work_.Watch(quiet);
    } catch (...) {
      // The command ends on its own failure already; a worker's is not told twice.
    }
  }
}

void WorkersBeside::Stop() {
  shared_->work_.Stop();
}

StepEnding WorkersBeside::Wait(Host& host) {
  shared_->waited = true;
  if (!shared_->started) {
    return WorkAlone(plan_, host,
                     {shared_->begin_, work_, shared_->end_, shared_->noBatch_, kNoBatches});
  }
  return shared_->work_.Watch(host);
}

std::uint64_t PieceBatches::SizeFrom(std::uint64_t n, unsigned workers) const {
  if (n < first || n > last) {
    return 1;
  }
  const std::uint64_t share = std::min(largest, (last - n + 1) / std::max(workers, 1u));
  return share >= smallest ? share : 1;
}

StepEnding WorkOnPieces(const PieceWorkers& plan, Host& host, const PieceBegin& begin,
                        const PieceWork& work, const WorkerEnd& end,
                        const PieceBatchWork& batchWork) {
  const PieceSteps steps{begin, work, end, batchWork, plan.batches};
  if (plan.workers > 1 && plan.count > 1) {
    SharedWork shared(plan, steps, true);
    if (shared.Start(static_cast<unsigned>(std::min<std::uint64_t>(plan.workers, plan.count)))) {
      return shared.Watch(host);
    }
  }
  return WorkAlone(plan, host, steps);
}

}  // namespace Fonctions

/*
 * Hashes pieces on worker threads while a producer hands over their bytes. BeginPiece opens a job,
 * Enqueue appends items to the last job and waits for room, and Work lets one thread at a time
 * claim a job, hash its items in order and store the digest once the piece has ended. The job list
 * and its counters are shared under one mutex, which is released while bytes are hashed. A failure
 * or a cancel sets stop_, which ends the workers and wakes whoever waits.
 */
#include "piece_hashing.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "mapped_file.h"

#ifdef __linux__
#include <sched.h>
#endif
#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#endif

namespace Fonctions {

namespace {

constexpr unsigned kMostWorkers = 8;

#ifndef _WIN32
// A signal sent to the process (a stop by Ctrl-C, SIGTERM, SIGUSR1...) must reach the thread that
// copies, whose blocking calls it interrupts, never a worker: the workers are started with every
// signal blocked but those a fault raises.
class WorkerSignalMask {
 public:
  WorkerSignalMask() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) {
      sigdelset(&blocked, fault);
    }
    // A new thread inherits the mask of the thread that creates it, so blocking here, around the
    // creation, is enough; the destructor gives the caller its own mask back.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~WorkerSignalMask() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;

 private:
  sigset_t previous_;
};
#endif

}  // namespace

// One step of a piece's input. For a range, size stays 0, so it counts against pendingRanges and
// not against pendingBytes.
struct PieceHashing::Item {
  std::unique_ptr<char[]> bytes;         // either bytes handed over,
  std::size_t size = 0;                  // (how many)
  std::shared_ptr<io::MappedFile> file;  // or a range of a file
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// A piece and its queue. While held is set, only the holding worker touches sha, which is why it
// can be updated without the mutex; the other fields are used under it.
struct PieceHashing::Job {
  std::size_t number = 0;
  std::deque<Item> items;
  Sha256 sha;
  std::optional<Sha256Digest> digest;
  bool ended = false;  // no more items will come
  bool held = false;   // a worker hashes it now
  bool done = false;
};

unsigned DefaultHashWorkers() {
  unsigned processors = 0;
#ifdef __linux__
  // A process pinned to some processors (taskset) gets no more threads than it can run.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    processors = static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#endif
  if (processors == 0) {
    processors = std::thread::hardware_concurrency();
  }
  // hardware_concurrency may return 0 when it cannot tell, and the lower bound turns that into one
  // worker; 12 processors give 8.
  return std::clamp(processors, 1u, kMostWorkers);
}

PieceHashing::PieceHashing(HashingOptions options) : options_(options) {
  options_.window = std::max<std::size_t>(options_.window, 1);
  options_.pendingBytes = std::max<std::size_t>(options_.pendingBytes, 1);
  options_.pendingRanges = std::max<std::size_t>(options_.pendingRanges, 1);
  mostWorkers_ = options_.workers == 0 ? DefaultHashWorkers() : options_.workers;
  // Workers started below block on this mutex in Work until the constructor lets it go.
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < options_.workers; ++i) {
    if (!StartWorker()) {
      break;  // fewer workers do the same work
    }
  }
  if (options_.workers > 0 && workers_.empty()) {
    FailLocked(0, std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

bool PieceHashing::StartWorker() {
#ifndef _WIN32
  const WorkerSignalMask inheritedByWorker;
#endif
  try {
    workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Lowering the limit to what runs keeps CallWorker from trying to start another thread at
    // every call.
    mostWorkers_ = static_cast<unsigned>(workers_.size());
    return false;
  }
  return true;
}

void PieceHashing::CallWorker(bool producerWaits) {
  // A busy worker takes the next piece when it is done with its own, without being woken: each
  // wake costs a system call and an interrupt of another processor, about as much as hashing a
  // small piece. Another worker is called only when pieces pile up, or when what waits already
  // holds the caller back.
  constexpr std::size_t kBacklog = 2;
  const auto busy = static_cast<unsigned>(workers_.size()) - idle_;
  // With one worker busy, one or two claimable pieces are left for it and the third calls another;
  // with none busy, the first piece does.
  if (claimable_ == 0 || (!producerWaits && busy > 0 && claimable_ <= kBacklog)) {
    return;
  }
  // Sleeping workers are preferred to new threads: one is started only when more pieces wait than
  // workers sleep and the limit allows it.
  if (claimable_ <= idle_ || workers_.size() >= mostWorkers_) {
    workReady_.notify_one();
  } else if (!StartWorker() && workers_.empty()) {
    FailLocked(jobs_.size() - 1, std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

PieceHashing::~PieceHashing() {
  // The threads use the members, so they must be told to stop and be joined before any member is
  // destroyed.
  Cancel();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

std::size_t PieceHashing::BeginPiece() {
  // EndPiece takes the mutex itself, so it has to come before the lock.
  EndPiece();
  std::lock_guard lock(mutex_);
  // Jobs are allocated one by one so that a worker's pointer to its job stays valid when the
  // vector grows.
  jobs_.push_back(std::make_unique<Job>());
  jobs_.back()->number = jobs_.size() - 1;
  pieceOpen_ = true;
  ++unfinished_;
  return jobs_.size() - 1;
}

bool PieceHashing::Enqueue(Item item) {
  std::unique_lock lock(mutex_);
  if (stop_ || !pieceOpen_) {
    return false;
  }
  const std::size_t size = item.size;
  if (size > 0) {
    const auto room = [&] {
      // An item larger than the whole limit gets in once nothing is pending, or it would wait for
      // ever: with a limit of 4 MiB, a buffer of 6 MiB goes in alone.
      return stop_ || pending_ == 0 || pending_ + size <= options_.pendingBytes;
    };
    if (!room()) {
      // A backlog too small to wake a second worker may be what fills the room, so one is called
      // before the wait.
      CallWorker(true);
    }
    progress_.wait(lock, room);
    if (stop_) {
      return false;
    }
    pending_ += size;
  }
  if (item.file) {
    const auto room = [&] { return stop_ || pendingRanges_ < options_.pendingRanges; };
    if (!room()) {
      CallWorker(true);
    }
    progress_.wait(lock, room);
    if (stop_) {
      return false;
    }
    ++pendingRanges_;
  }
  Job& job = *jobs_.back();
  // Counted only as the piece goes from no work to some: a piece with items is counted already,
  // and a held one is emptied by its worker.
  if (!job.held && job.items.empty()) {
    ++claimable_;
  }
  job.items.push_back(std::move(item));
  CallWorker();
  return !stop_;
}

bool PieceHashing::AddBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  // Cut into parts no larger than pendingBytes; the body runs once even for size 0, so a stop is
  // still reported.
  do {
    const std::size_t part = std::min(size, options_.pendingBytes);
    Item item;
    item.bytes.reset(new char[part]);
    std::memcpy(item.bytes.get(), bytes, part);
    item.size = part;
    if (!Enqueue(std::move(item))) {
      return false;
    }
    bytes += part;
    size -= part;
  } while (size > 0);
  return true;
}

bool PieceHashing::AddBytes(std::unique_ptr<char[]> bytes, std::size_t size) {
  Item item;
  item.bytes = std::move(bytes);
  item.size = size;
  return size == 0 ? !stop_ : Enqueue(std::move(item));
}

bool PieceHashing::AddRange(const io::File& file, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) {
    return !stop_;
  }
  std::error_code ec;
  auto mapped = std::make_shared<io::MappedFile>(io::MappedFile::Of(file, ec));
  if (!mapped->IsOpen()) {
    std::size_t piece = 0;
    {
      // The lock ends with this block because Fail takes the same mutex.
      std::lock_guard lock(mutex_);
      piece = jobs_.empty() ? 0 : jobs_.size() - 1;
    }
    Fail(piece, ec);
    return false;
  }
  Item item;
  item.file = std::move(mapped);
  item.offset = offset;
  item.length = length;
  return Enqueue(std::move(item));
}

void PieceHashing::EndPiece() {
  std::lock_guard lock(mutex_);
  if (pieceOpen_) {
    Job& job = *jobs_.back();
    // With items queued the piece is counted already, and a worker that holds it sees ended when
    // its queue runs dry.
    if (!job.held && job.items.empty()) {
      ++claimable_;  // its digest is work too
    }
    job.ended = true;
    pieceOpen_ = false;
    CallWorker();
  }
}

std::optional<Sha256Digest> PieceHashing::DigestOf(std::size_t piece) const {
  std::lock_guard lock(mutex_);
  if (piece >= jobs_.size() || !jobs_[piece]->done) {
    return std::nullopt;
  }
  return jobs_[piece]->digest;
}

bool PieceHashing::WaitUntilUnfinished(std::size_t atMost, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return progress_.wait_for(lock, timeout, [&] { return stop_ || unfinished_ <= atMost; });
}

std::optional<std::vector<Sha256Digest>> PieceHashing::Finish(std::error_code& ec) {
  EndPiece();
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [this] { return stop_ || unfinished_ == 0; });
  if (stop_) {
    // After a cancel with no failure before it, ec holds no error.
    ec = failure_;
    return std::nullopt;
  }
  ec.clear();
  std::vector<Sha256Digest> digests;
  digests.reserve(jobs_.size());
  for (const auto& job : jobs_) {
    digests.push_back(*job->digest);
  }
  return digests;
}

void PieceHashing::Cancel() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  workReady_.notify_all();
  progress_.notify_all();
}

std::optional<std::size_t> PieceHashing::FailedPiece() const {
  std::lock_guard lock(mutex_);
  return failedPiece_;
}

std::error_code PieceHashing::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void PieceHashing::Fail(std::size_t piece, std::error_code ec) {
  std::lock_guard lock(mutex_);
  FailLocked(piece, ec);
}

void PieceHashing::FailLocked(std::size_t piece, std::error_code ec) {
  // Only the first failure is kept; one that comes after a cancel is not recorded.
  if (!stop_) {
    failedPiece_ = piece;
    failure_ = ec;
  }
  stop_ = true;
  workReady_.notify_all();
  progress_.notify_all();
}

PieceHashing::Job* PieceHashing::NextJob() {
  for (const auto& job : jobs_) {
    // The same condition that claimable_ counts, so both must change together.
    if (!job->held && !job->done && (!job->items.empty() || job->ended)) {
      return job.get();
    }
  }
  return nullptr;
}

void PieceHashing::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    ++idle_;
    // The predicate also picks the job, under the mutex, so no other worker can take it before
    // held is set.
    workReady_.wait(lock, [&] { return stop_ || (job = NextJob()) != nullptr; });
    --idle_;
    if (stop_) {
      return;
    }
    // This worker keeps the piece while it has work, so that its bytes are hashed in order.
    job->held = true;
    --claimable_;
    while (!stop_ && !job->items.empty()) {
      Item item = std::move(job->items.front());
      job->items.pop_front();
      // Hashing without the mutex lets the producer queue more and other workers hash their own
      // pieces meanwhile.
      lock.unlock();
      std::error_code ec;
      bool hashed = true;
      if (item.file) {
        hashed =
            item.file->HashRange(job->sha, item.offset, item.length, options_.window, &stop_, ec);
      } else {
        job->sha.Update(item.bytes.get(), item.size);
      }
      if (hashed) {
        hashed_.fetch_add(item.file ? item.length : item.size, std::memory_order_relaxed);
      }
      const std::size_t handedOver = item.size;
      const bool range = item.file != nullptr;
      item = Item{};  // the mapping's handle and the bytes go before the lock is taken again
      lock.lock();
      // Room is given back only after hashing, so the limits cover items being hashed as well as
      // those queued.
      pending_ -= handedOver;
      pendingRanges_ -= range ? 1 : 0;
      if (handedOver > 0 || range) {
        progress_.notify_all();
      }
      // A range cut short by stop_ also comes back unhashed, and that is no failure of the piece.
      if (!hashed && !stop_) {
        FailLocked(job->number, ec);
      }
    }
    // An open piece whose queue ran dry is let go here; its next item makes it claimable again,
    // and any worker can go on from the state in sha.
    job->held = false;
    if (!stop_ && job->ended && job->items.empty()) {
      job->digest = job->sha.Final();
      if (!job->digest) {
        FailLocked(job->number, std::make_error_code(std::errc::io_error));
      } else {
        job->done = true;
        --unfinished_;
        progress_.notify_all();
      }
    }
  }
}

}  // namespace Fonctions

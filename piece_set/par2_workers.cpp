/*
 * Gives each batch of chunks to all the threads, each of which does its own shares of the work on
 * it. A caller takes a Buffer, fills it, passes it on with Give, and calls Drain before it uses
 * the results. The queues, the spare buffers and the count of unfinished batches are shared under
 * mutex_, while the work itself runs unlocked. A buffer returns to the spare ones when the last
 * thread is done with its batch.
 */
#include "par2_workers.h"

#include <algorithm>
#include <system_error>

#include "worker_threads.h"

namespace Fonctions::par2 {

ChunkWorkers::ChunkWorkers(unsigned count, Work work)
    : ChunkWorkers(
          count,
          [work = std::move(work)](const Batch& batch, unsigned worker) {
            for (const std::shared_ptr<Chunk>& chunk : batch) {
              work(*chunk, worker);
            }
          },
          // Room for three chunks a worker: the workers that hash may lag behind the others that
          // long.
          kChunkSize, 3) {}

ChunkWorkers::ChunkWorkers(unsigned count, BatchWork work, std::size_t bufferSize,
                           unsigned unfinished)
    : count_(std::max(count, 1U)),
      work_(std::move(work)),
      bufferSize_(bufferSize),
      unfinishedLimit_(std::size_t{unfinished} * count_),
      queues_(count_) {
  for (unsigned w = 0; w < count_; ++w) {
    try {
      threads_.push_back(StartWorkerThread([this, w] { Run(w); }));
    } catch (const std::system_error&) {
      break;  // the threads started do the shares of the others too
    }
  }
  // No chunk is given before the constructor returns, so the workers read it once it is final.
  const std::lock_guard<std::mutex> lock(mutex_);
  started_ = static_cast<unsigned>(threads_.size());
}

ChunkWorkers::~ChunkWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Workers see this only once their queue is empty, so batches already given are still
    // finished.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

gf16::AlignedBuffer ChunkWorkers::Buffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) {
    // The extra bytes leave room to write past a full chunk, such as a zero after its last byte.
    return gf16::NewAlignedBuffer(bufferSize_ + gf16::kRegionAlignment);
  }
  gf16::AlignedBuffer buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void ChunkWorkers::Give(std::shared_ptr<Chunk> chunk) {
  Give(Batch{std::move(chunk)});
}

void ChunkWorkers::Give(Batch batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Holds back a caller that reads faster than the workers add, which bounds the buffers in use: 4
  // workers with 3 each allow 12 unfinished batches.
  done_.wait(lock, [this] { return unfinished_ < unfinishedLimit_; });
  if (started_ == 0) {
    lock.unlock();
    for (unsigned w = 0; w < count_; ++w) {
      work_(batch, w);
    }
    lock.lock();
    Recycle(batch);
    return;
  }
  // Counts the threads still to finish this batch; all its queue entries share it.
  const auto left = std::make_shared<unsigned>(started_);
  const auto given = std::make_shared<Batch>(std::move(batch));
  for (unsigned w = 0; w < started_; ++w) {
    queues_[w].push_back({given, left});
  }
  ++unfinished_;
  lock.unlock();
  wake_.notify_all();
}

// The caller holds mutex_. The chunks lose their bytes here, so no share may still be using them.
void ChunkWorkers::Recycle(const Batch& batch) {
  for (const std::shared_ptr<Chunk>& chunk : batch) {
    spare_.push_back(std::move(chunk->bytes));
  }
}

void ChunkWorkers::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
}

bool ChunkWorkers::Drain(const std::function<bool()>& turn, std::chrono::milliseconds every) {
  bool goOn = turn();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_.wait_for(lock, every, [this] { return unfinished_ == 0; })) {
    lock.unlock();
    // turn() stands first so that it is called even after it has returned false; the wait goes on
    // until all is finished.
    goOn = turn() && goOn;
    lock.lock();
  }
  return goOn;
}

void ChunkWorkers::Run(unsigned worker) {
  std::deque<Given>& queue = queues_[worker];
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return stopping_ || !queue.empty(); });
    if (queue.empty()) {
      return;
    }
    Given given = std::move(queue.front());
    queue.pop_front();
    const unsigned stride = started_;
    lock.unlock();
    // With 4 shares and 3 threads, thread 0 does shares 0 and 3, and the others one each.
    for (unsigned share = worker; share < count_; share += stride) {
      work_(*given.batch, share);
    }
    lock.lock();
    if (--*given.left == 0) {
      Recycle(*given.batch);
      --unfinished_;
      lock.unlock();
      // Wakes both a Give waiting for room and a Drain waiting for the end.
      done_.notify_all();
    }
  }
}

unsigned RecoveryWorkerCount() {
  // hardware_concurrency may return 0 when the number is not known, which becomes 1 here.
  return std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

}  // namespace Fonctions::par2

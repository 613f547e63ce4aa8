// Worker threads for the recovery slices: every worker takes every chunk of input bytes given (or
// every batch of chunks), in the order given, and does its share of the work (the caller's
// function tells which by the worker's number). Where the system starts fewer threads, those
// started do the missing workers' shares as well; with none, Give() does them all itself. Give()
// waits while a few are still unfinished, so that memory stays bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gf16.h"

namespace Fonctions::par2 {

// The most bytes of a chunk.
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// Bytes [at, at + size) of one input; the byte after them is zero.
struct Chunk {
  std::size_t input = 0;
  std::uint64_t at = 0;
  gf16::AlignedBuffer bytes;
  std::size_t size = 0;
  bool hash = false;  // the input's checksums take these bytes too
  bool last = false;  // the input's last bytes
};

// Chunks that a worker takes together: several inputs' bytes added to the same outputs at once.
using Batch = std::vector<std::shared_ptr<Chunk>>;

class ChunkWorkers {
 public:
  using Work = std::function<void(const Chunk& chunk, unsigned worker)>;
  using BatchWork = std::function<void(const Batch& batch, unsigned worker)>;

  ChunkWorkers(unsigned count, Work work);
  // Chunks of at most bufferSize bytes, given in batches, of which Give() lets `unfinished` a
  // worker wait.
  ChunkWorkers(unsigned count, BatchWork work, std::size_t bufferSize, unsigned unfinished);
  ~ChunkWorkers();
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;

  unsigned count() const { return count_; }
  // A buffer for a chunk's bytes, the most a chunk holds and a little more: one that a chunk done
  // gave back, so that the same few serve the whole command.
  gf16::AlignedBuffer Buffer();
  void Give(std::shared_ptr<Chunk> chunk);
  void Give(Batch batch);
  // Waits until every chunk given is done.
  void Drain();
  // The same, calling `turn` at once and every `every` while it waits; false once it returned
  // false.
  bool Drain(const std::function<bool()>& turn, std::chrono::milliseconds every);

 private:
  struct Given {
    std::shared_ptr<Batch> batch;
    std::shared_ptr<unsigned> left;  // workers yet to do it
  };
  void Run(unsigned worker);
  // Gives the batch's buffers back for later chunks; under mutex_.
  void Recycle(const Batch& batch);

  unsigned count_;
  BatchWork work_;
  std::size_t bufferSize_;
  std::size_t unfinishedLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a worker has a chunk, or the workers are to stop
  std::condition_variable done_;  // a chunk is done by every worker
  std::vector<std::deque<Given>> queues_;
  std::vector<gf16::AlignedBuffer> spare_;
  std::size_t unfinished_ = 0;
  bool stopping_ = false;
  unsigned started_ = 0;  // threads running: fewer than count_ where the system refused more
  std::vector<std::thread> threads_;
};

// How many workers a command gives the recovery slices: up to four processors.
unsigned RecoveryWorkerCount();

}  // namespace Fonctions::par2

/*
 * Hands buffers from a copying thread to one hashing thread through a ring of items, in order. The
 * copy's calls store an item and raise pushed_; the hasher takes the oldest, then raises done_,
 * and for a chunk also chunksDone_, which frees its slot. Each side writes its own counters only.
 * A side that must wait spins first, then sets its asleep flag under the mutex and sleeps on
 * wake_. Finished digests go into digests_, and ended_ tells how many may be read.
 */
#include "hashing_beside.h"

#include <chrono>
#include <new>
#include <system_error>

#include "worker_threads.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace Fonctions {

namespace {

// A chunk is copied in about a tenth of a millisecond: a side that waits for the other looks
// again for that long before it sleeps, since waking a sleeper costs the copy a system call.
template <typename Ready>
bool SpinUntil(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  for (unsigned round = 0;; ++round) {
    if (ready()) {
      return true;
    }
    if (round % 64 == 63 && std::chrono::steady_clock::now() > until) {
      return false;
    }
#if defined(__x86_64__) || defined(_M_X64)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
  }
}

}  // namespace

// digests_ gets its full size here and does not grow, so the hasher can fill one element while the
// other side reads earlier ones; no more than `messages` messages may end.
HashingBeside::HashingBeside(std::size_t messages, std::size_t chunkSize) : digests_(messages) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    slots_.push_back(NewPageAlignedBuffer(chunkSize + kBufferPage));
  }
  try {
    thread_ = StartWorkerThread([this] { Run(); });
  } catch (const std::system_error&) {
    // Not started: the caller sees it.
  }
}

HashingBeside::~HashingBeside() {
  if (!thread_.joinable()) {
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    // Items still queued are dropped: only the one being hashed is finished.
    quit_.store(true);
  }
  wake_.notify_all();
  thread_.join();
}

void HashingBeside::Begin(const void* prefix, std::size_t size) {
  Push({Kind::kBegin, prefix, size});
}

char* HashingBeside::Buffer() {
  // The slot's last chunk must be hashed before the copy reads into it again.
  const auto free = [this] { return chunksDone_.load() + kSlots > chunks_; };
  // With 8 slots and no chunk hashed yet, the ninth waits, as 0 + 8 > 8 is false. Once the first
  // is done, 1 + 8 > 8 lets slot 0 be filled again.
  if (!free()) {
    if (!SpinUntil(free)) {
      std::unique_lock lock(mutex_);
      copyAsleep_.store(true);
      wake_.wait(lock, free);
      copyAsleep_.store(false);
    }
  }
  return slots_[chunks_ % kSlots].get();
}

void HashingBeside::Written(const void* data, std::size_t size) {
  ++chunks_;
  Push({Kind::kChunk, data, size});
}

void HashingBeside::End() {
  Push({Kind::kEnd, nullptr, 0});
}

void HashingBeside::Push(const Item& item) {
  if (outOfMemory_.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  WaitForRoom();
  const std::uint64_t at = pushed_.load(std::memory_order_relaxed);
  items_[at % kItems] = item;
  pushed_.store(at + 1);
  // The sleeper sets its flag and then checks the counter; here the counter is stored first and
  // the flag read after. In that order, with sequentially consistent atomics, at least one side
  // sees the other. Taking the mutex keeps the notice from falling between the sleeper's check and
  // its wait.
  if (hasherAsleep_.load()) {
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
  }
}

void HashingBeside::WaitForRoom() {
  const auto room = [this] {
    return pushed_.load(std::memory_order_relaxed) - done_.load() < kItems;
  };
  if (room() || SpinUntil(room)) {
    return;
  }
  std::unique_lock lock(mutex_);
  copyAsleep_.store(true);
  wake_.wait(lock, room);
  copyAsleep_.store(false);
}

bool HashingBeside::WaitForItem() {
  const auto ready = [this] {
    return quit_.load() || pushed_.load() > done_.load(std::memory_order_relaxed);
  };
  if (!ready() && !SpinUntil(ready)) {
    std::unique_lock lock(mutex_);
    hasherAsleep_.store(true);
    wake_.wait(lock, ready);
    hasherAsleep_.store(false);
  }
  return !quit_.load();
}

void HashingBeside::Run() {
  while (WaitForItem()) {
    const std::uint64_t at = done_.load(std::memory_order_relaxed);
    const Item& item = items_[at % kItems];
    // After a failure, items are still counted off unhashed, so that the copy's waits end.
    if (!outOfMemory_.load(std::memory_order_relaxed)) {
      try {
        Hash(item);
      } catch (const std::bad_alloc&) {
        // Said by the copy's thread at its next hand-over, where the command can end.
        outOfMemory_.store(true);
      }
    }
    if (item.kind == Kind::kChunk) {
      chunksDone_.store(chunksDone_.load(std::memory_order_relaxed) + 1);
    }
    // This comes last because the copy's thread may overwrite the item once it is counted as done.
    done_.store(at + 1);
    if (copyAsleep_.load()) {
      const std::lock_guard lock(mutex_);
      wake_.notify_all();
    }
  }
}

void HashingBeside::Hash(const Item& item) {
  switch (item.kind) {
    case Kind::kBegin:
      sha_.emplace();
      sha_->Update(item.data, item.size);
      break;
    case Kind::kChunk:
      sha_->Update(item.data, item.size);
      break;
    case Kind::kEnd: {
      const std::size_t n = ended_.load(std::memory_order_relaxed);
      digests_[n] = sha_->Final();
      sha_.reset();
      // Stored with release after the digest, so that a reader who acquires the count finds the
      // digest complete.
      ended_.store(n + 1, std::memory_order_release);
      break;
    }
  }
}

std::vector<std::optional<Sha256Digest>> HashingBeside::TakeReady() {
  if (thread_.joinable()) {
    const auto drained = [this] { return done_.load() == pushed_.load(std::memory_order_relaxed); };
    if (!drained() && !SpinUntil(drained)) {
      std::unique_lock lock(mutex_);
      copyAsleep_.store(true);
      wake_.wait(lock, drained);
      copyAsleep_.store(false);
    }
  }
  // The hasher sets outOfMemory_ before it counts the item as done, so a drained queue shows the
  // failure.
  if (outOfMemory_.load()) {
    throw std::bad_alloc();
  }
  return Take(ended_.load(std::memory_order_acquire));
}

std::vector<std::optional<Sha256Digest>> HashingBeside::TakeReadyNow() {
  return Take(ended_.load(std::memory_order_acquire));
}

std::vector<std::optional<Sha256Digest>> HashingBeside::Take(std::size_t upTo) {
  std::vector<std::optional<Sha256Digest>> ready(
      digests_.begin() + static_cast<std::ptrdiff_t>(taken_),
      digests_.begin() + static_cast<std::ptrdiff_t>(upTo));
  // With 2 taken and 5 ended, digests 2, 3 and 4 are returned and the next call starts at 5.
  taken_ = upTo;
  return ready;
}

}  // namespace Fonctions

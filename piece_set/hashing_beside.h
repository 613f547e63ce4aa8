// The SHA-256 of the pieces a join copies, computed on a thread of its own from the very buffers
// the copy reads each chunk into and writes from: what is hashed is what was written, the copy
// thread only hands its buffers over, and nothing reads the bytes a second time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "range_copy.h"
#include "sha256.h"

namespace Fonctions {

class HashingBeside : public ChunkSink {
 public:
  // Room for `messages` digests, chunks of up to chunkSize bytes. Started() is false when the
  // system refused the thread: the caller then hashes some other way.
  HashingBeside(std::size_t messages, std::size_t chunkSize);
  ~HashingBeside();
  HashingBeside(const HashingBeside&) = delete;
  HashingBeside& operator=(const HashingBeside&) = delete;

  bool Started() const { return thread_.joinable(); }

  // The copy's side, from one thread. A message begins with `size` bytes at prefix (which stay
  // until the message ends) and ends with End(); between the two, every chunk written.
  void Begin(const void* prefix, std::size_t size);
  char* Buffer() override;
  void Written(const void* data, std::size_t size) override;
  void End();

  // Waits until everything handed over is hashed; the digests of the messages ended so far,
  // in order, from the first not taken yet (nothing for a digest the library failed).
  std::vector<std::optional<Sha256Digest>> TakeReady();
  // Without waiting.
  std::vector<std::optional<Sha256Digest>> TakeReadyNow();

 private:
  enum class Kind { kBegin, kChunk, kEnd };
  struct Item {
    Kind kind;
    const void* data;
    std::size_t size;
  };
  static constexpr std::size_t kSlots = 8;     // buffers the copy may fill ahead
  static constexpr std::size_t kItems = 1024;  // hand-overs in flight, a power of two

  void Push(const Item& item);
  void WaitForRoom();
  void Run();
  bool WaitForItem();
  void Hash(const Item& item);
  std::vector<std::optional<Sha256Digest>> Take(std::size_t upTo);

  std::vector<PageAlignedBuffer> slots_;
  std::size_t chunks_ = 0;  // chunks handed over, copy's side
  Item items_[kItems];
  std::atomic<std::uint64_t> pushed_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> chunksDone_{0};
  std::atomic<bool> quit_{false};
  std::atomic<bool> hasherAsleep_{false};
  std::atomic<bool> copyAsleep_{false};
  std::atomic<bool> outOfMemory_{false};
  std::mutex mutex_;
  std::condition_variable wake_;

  // The hasher's side.
  std::optional<Sha256> sha_;
  std::vector<std::optional<Sha256Digest>> digests_;
  std::atomic<std::size_t> ended_{0};
  std::size_t taken_ = 0;

  std::thread thread_;
};

}  // namespace Fonctions

// A FIFO for tests of code that must never wait on one. Should the code under test stay blocked
// opening it for reading, the trap opens the other end after a while and closes it, so that the
// open returns (and the reads see the end) and the test fails instead of hanging. POSIX only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace morcelo_test {

class FifoTrap {
 public:
  // Makes the FIFO; throws when it cannot.
  explicit FifoTrap(std::filesystem::path path,
                    std::chrono::milliseconds patience = std::chrono::seconds(5));
  ~FifoTrap();
  FifoTrap(const FifoTrap&) = delete;
  FifoTrap& operator=(const FifoTrap&) = delete;

  // Whether someone was found blocked on the FIFO and had to be let through.
  bool Sprung() const { return sprung_; }

 private:
  void Watch(std::chrono::milliseconds patience);

  std::filesystem::path path_;
  std::atomic<bool> sprung_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace morcelo_test

// A disk for tests that takes its time to put data on the device, as a USB stick does: a small
// file system of one folder held in this process's memory and served over the kernel's FUSE
// device, where each flush of a file is answered only after a given delay. Writes are taken at
// once; or, given a device rate, they go through the kernel's page cache, as on a real disk, and
// the device writes back what the cache hands it at that rate. Linux only; needs root (mount)
// and /dev/fuse.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuse_connection.h"

namespace morcelo_test {

class SlowDisk : private FuseServer {
 public:
  // bytesPerSecond: 0 for writes taken at once.
  explicit SlowDisk(std::chrono::milliseconds flushDelay, std::uint64_t bytesPerSecond = 0);
  ~SlowDisk() override = default;
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  // False when this machine does not let a test mount one; nothing else then works.
  bool Mounted() const { return connection_.Mounted(); }
  const std::filesystem::path& path() const { return connection_.folder(); }
  std::filesystem::path operator/(const std::string& name) const { return path() / name; }
  // Flushes answered so far, and waiting now.
  int Flushes() const { return flushes_; }
  int WaitingFlushes() const { return waitingFlushes_; }
  // Bytes the device has written so far (with a rate; without, every byte written to a file).
  std::uint64_t Written() const { return written_; }
  // With a rate: whether the kernel keeps a page under write-back until the device has answered
  // for it, as it does for a real disk (kernels that copy FUSE's pages aside end their write-back
  // at once). Tried on a file of its own, gone afterwards.
  bool WriteBackWaitsForTheDevice();
  // With a rate: from now on the device fails the writes the page cache hands it (EIO), as a
  // stick pulled out or worn out does, until they held that many bytes.
  void FailWrites(std::uint64_t bytes = UINT64_MAX) { failing_ = bytes; }

 private:
  struct Node {
    std::string data;
    std::uint32_t mode = 0;
    std::uint32_t links = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
  };
  // A flush, or a write of the page cache's (written > 0), answered when due.
  struct DueReply {
    std::uint64_t unique;
    std::chrono::steady_clock::time_point due;
    std::uint32_t written = 0;
    int error = 0;
  };

  void Answer(const char* request, std::size_t size) override;
  int WaitMs() override;
  void Woken() override;
  void Reply(std::uint64_t unique, int error, const void* data, std::size_t size) {
    connection_.Reply(unique, error, data, size);
  }
  void ReplyEntry(std::uint64_t unique, std::uint64_t node);
  void ReplyAttributes(std::uint64_t unique, std::uint64_t node);
  void Unlink(const std::string& name);

  std::chrono::milliseconds flushDelay_;
  std::uint64_t bytesPerSecond_;
  std::chrono::steady_clock::time_point deviceFree_{};  // when the device ends its last write
  std::map<std::uint64_t, Node> nodes_;
  std::map<std::string, std::uint64_t> names_;  // the one folder's entries
  std::uint64_t nextNode_ = 2;
  std::vector<DueReply> due_;
  std::atomic<int> flushes_{0};
  std::atomic<int> waitingFlushes_{0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> failing_{0};
  FuseConnection connection_{"morcelo-slow"};  // last: it stops before the rest goes
};

}  // namespace morcelo_test

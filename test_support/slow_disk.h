// A disk for tests that takes its time to put data on the device, as a USB stick does: a small
// file system of one folder held in this process's memory and served over the kernel's FUSE
// device, where writes are taken at once and each flush of a file is answered only after a given
// delay. Linux only; needs root (mount) and /dev/fuse.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace morcelo_test {

class SlowDisk {
 public:
  explicit SlowDisk(std::chrono::milliseconds flushDelay);
  ~SlowDisk();
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  // False when this machine does not let a test mount one; nothing else then works.
  bool Mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return folder_; }
  std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }
  // Flushes answered so far, and waiting now.
  int Flushes() const { return flushes_; }
  int WaitingFlushes() const { return waitingFlushes_; }

 private:
  struct Node {
    std::string data;
    std::uint32_t mode = 0;
    std::uint32_t links = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
  };
  struct DueFlush {
    std::uint64_t unique;
    std::chrono::steady_clock::time_point due;
  };

  void Serve();
  void Answer(const char* request, std::size_t size);
  void Reply(std::uint64_t unique, int error, const void* data, std::size_t size);
  void ReplyEntry(std::uint64_t unique, std::uint64_t node);
  void ReplyAttributes(std::uint64_t unique, std::uint64_t node);
  void Unlink(const std::string& name);
  void AnswerDueFlushes();

  std::chrono::milliseconds flushDelay_;
  std::filesystem::path folder_;
  int device_ = -1;
  int stopPipe_[2] = {-1, -1};
  bool mounted_ = false;
  std::map<std::uint64_t, Node> nodes_;
  std::map<std::string, std::uint64_t> names_;  // the one folder's entries
  std::uint64_t nextNode_ = 2;
  std::vector<DueFlush> due_;
  std::atomic<int> flushes_{0};
  std::atomic<int> waitingFlushes_{0};
  std::thread server_;
};

}  // namespace morcelo_test

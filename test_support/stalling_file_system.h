// A file system of one file for tests of a read that does not come back, as from a network file
// system that stopped answering. Served in this process over the kernel's FUSE device: the file
// reads as zeros up to a given offset; a read beyond it waits until the reader is interrupted by
// a signal, and then fails with EINTR, as a FUSE server that honours interruptions answers. On
// request a flush of the file waits too, as on a device that takes its time, until the file
// system goes (and then fails), or fails at once with EIO, as on a device that broke.
// Linux only; needs root (mount) and /dev/fuse.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuse_connection.h"

namespace morcelo_test {

class StallingFileSystem : private FuseServer {
 public:
  enum class Flushes { kAnswered, kStalled, kFailing };
  // The file is `length` bytes long; reads that end past `answered` stall.
  StallingFileSystem(std::uint64_t length, std::uint64_t answered,
                     Flushes flushes = Flushes::kAnswered);
  ~StallingFileSystem() override = default;
  StallingFileSystem(const StallingFileSystem&) = delete;
  StallingFileSystem& operator=(const StallingFileSystem&) = delete;

  // False when this machine does not let a test mount one; nothing else then works.
  bool Mounted() const { return connection_.Mounted(); }
  // The one file, named slow.bin.
  std::filesystem::path File() const { return connection_.folder() / "slow.bin"; }
  // Reads waiting now, and reads that ended by an interruption so far.
  int StalledReads() const { return stalled_; }
  int InterruptedReads() const { return interrupted_; }
  // Flushes waiting now.
  int StalledFlushes() const { return stalledFlushes_; }

 private:
  void Answer(const char* request, std::size_t size) override;
  void Reply(std::uint64_t unique, int error, const void* data, std::size_t size) {
    connection_.Reply(unique, error, data, size);
  }

  std::uint64_t length_;
  std::uint64_t answered_;
  Flushes flushes_;
  std::vector<std::uint64_t> waiting_;  // the requests of the stalled reads
  std::atomic<int> stalled_{0};
  std::atomic<int> interrupted_{0};
  std::atomic<int> stalledFlushes_{0};
  FuseConnection connection_{"morcelo-fuse"};  // last: it stops before the rest goes
};

}  // namespace morcelo_test

// Only files on a disk are read on Windows too: a named pipe given as the file to split or as
// piece 1 is refused at once instead of being read, where a read would wait for its server to
// write. Through the device namespace ("\\.\pipe\") its name is refused before anything is
// opened; through the literal form ("\\?\pipe\") it opens like a file, and is unreadable.
#include "windows_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;

// The server end of a named pipe that never writes. Should the code under test be found still
// reading it after a while, the server end is closed, which ends that read with an error.
class SilentPipe {
 public:
  explicit SilentPipe(const std::string& name) : name_(name) {
    handle_ = ::CreateNamedPipeW(Fonctions::windows::Utf16FromUtf8(Path()).c_str(),
                                 PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("no named pipe " + Path());
    }
    watcher_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ended_.wait_for(lock, std::chrono::seconds(3), [this] { return ending_; })) {
        ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
      }
    });
  }
  ~SilentPipe() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    ended_.notify_all();
    watcher_.join();
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;

  std::string Path(const std::string& prefix = "\\\\.\\") const {
    return prefix + "pipe\\" + name_;
  }

 private:
  std::string name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread watcher_;
};

std::string UniqueStem() {
  std::random_device seed;
  return "morcelo-pipe-" + std::to_string(seed());
}

TEST(WindowsOddFiles, ANamedPipeIsRefusedAtOnce) {
  for (const bool join : {false, true}) {
    for (const bool literal : {false, true}) {
      SCOPED_TRACE(join ? "piece 1" : "file to split");
      SCOPED_TRACE(literal ? "literal path" : "device path");
      const std::string name = UniqueStem() + (join ? ".001" : ".zip");
      SilentPipe pipe(name);
      RecordingHost host;
      const auto start = std::chrono::steady_clock::now();
      const std::string path = pipe.Path(literal ? "\\\\?\\" : "\\\\.\\");
      if (join) {
        Fonctions::JoinPieces(path, host);
      } else {
        Fonctions::SplitFile(path, 1, host);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
          << "the command waited on the pipe";
      const Shown refusal = literal
                                ? Shown{std::string(msg::kUnreadableTitle), msg::Unreadable(name)}
                                : Shown{std::string(msg::kBadNameTitle), msg::BadName(name)};
      EXPECT_EQ(host.shown, std::vector<Shown>{refusal});
    }
  }
}

}  // namespace
}  // namespace morcelo_test

// Only files on a disk are read on Windows too: a named pipe given as the file to split or as
// piece 1 opens like a file, but is refused at once with "lecture impossible" instead of being
// read, where a read would wait for its server to write.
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

  std::string Path() const { return "\\\\.\\pipe\\" + name_; }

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
    SCOPED_TRACE(join ? "piece 1" : "file to split");
    const std::string name = UniqueStem() + (join ? ".001" : ".zip");
    SilentPipe pipe(name);
    RecordingHost host;
    const auto start = std::chrono::steady_clock::now();
    if (join) {
      Fonctions::JoinPieces(pipe.Path(), host);
    } else {
      Fonctions::SplitFile(pipe.Path(), 1, host);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "the command waited on the pipe";
    EXPECT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kUnreadableTitle), msg::Unreadable(name)}}));
  }
}

}  // namespace
}  // namespace morcelo_test

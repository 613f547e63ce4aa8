#include "fifo_trap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace morcelo_test {

FifoTrap::FifoTrap(std::filesystem::path path, std::chrono::milliseconds patience)
    : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) {
    throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
  }
  watcher_ = std::thread([this, patience] { Watch(patience); });
}

FifoTrap::~FifoTrap() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ended_.notify_all();
  watcher_.join();
}

void FifoTrap::Watch(std::chrono::milliseconds patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_.wait_for(lock, patience, [this] { return ending_; })) {
    return;
  }
  // Then, until the test ends, every reader that waits is let through. Opening the writing end
  // without blocking succeeds only while a reader has the FIFO open.
  do {
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      sprung_ = true;
      ::close(writer);
    }
  } while (!ended_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ending_; }));
}

}  // namespace morcelo_test

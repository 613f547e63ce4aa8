#include "write_back_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "process_limits.h"
#include "worker_threads.h"

namespace Fonctions {

namespace {

// Files the watch holds open at once: a small share of what the process may open, so that the
// command's own files (a quarter for the batches of flushes) never run short. A range of a
// further file, the watch being that far behind the copy, is not counted before the flush.
std::size_t MostFiles() {
  constexpr std::uint64_t kLargest = 32;
  const std::optional<std::uint64_t> limit = io::OpenFileLimit();
  return static_cast<std::size_t>(limit ? std::min(*limit / 32, kLargest) : kLargest);
}

// How long the watch's end waits for the range being waited for, so that its file is let go
// before the command says anything: plenty for a disk that answers, and short beside the half
// second a stop may take when the device holds the range.
constexpr std::chrono::milliseconds kLetGoWithin{50};

struct WatchedRange {
  std::shared_ptr<io::File> file;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

}  // namespace

struct WriteBackWatch::State {
  std::atomic<std::uint64_t> onDevice{0};
  std::mutex mutex;
  std::condition_variable added;
  std::deque<WatchedRange> ranges;
  // The watch's openings of the files with ranges to wait for, by identity; one goes with its
  // last range.
  std::vector<std::pair<io::FileIdentity, std::weak_ptr<io::File>>> openings;
  const std::size_t mostFiles = MostFiles();
  std::condition_variable idle;  // no range being waited for
  bool waitingForRange = false;
  bool abandoned = false;
  bool watching = true;  // false where no thread could start: every range counts at once

  // The watch's own opening of file: never its handle, whose flush must still learn of a failed
  // write-back that the wait here would otherwise take for itself.
  std::shared_ptr<io::File> OpeningOf(const io::File& file) {
    std::erase_if(openings, [](const auto& opening) { return opening.second.expired(); });
    const std::optional<io::FileIdentity> identity = file.Identity();
    if (identity) {
      for (const auto& [id, opening] : openings) {
        if (id == *identity) {
          return opening.lock();
        }
      }
    }
    if (openings.size() >= mostFiles) {
      return nullptr;
    }
    auto opened = std::make_shared<io::File>(file.ReadBack());
    if (identity && opened->IsOpen()) {
      openings.emplace_back(*identity, opened);
    }
    return opened;
  }

  void WaitForRanges() {
    std::unique_lock lock(mutex);
    for (;;) {
      added.wait(lock, [this] { return abandoned || !ranges.empty(); });
      if (abandoned) {
        return;
      }
      WatchedRange range = std::move(ranges.front());
      ranges.pop_front();
      waitingForRange = true;
      lock.unlock();
      std::error_code ec;
      // A range that failed is left uncounted; the file's flush reports the failure.
      if (range.file->WaitForWriteBack(range.offset, range.size, ec)) {
        onDevice += range.size;
      }
      range.file.reset();
      lock.lock();
      waitingForRange = false;
      idle.notify_all();
    }
  }
};

WriteBackWatch::WriteBackWatch() : state_(std::make_shared<State>()) {
  try {
    // Detached: after a stop nothing waits for a device that may hold a range for minutes.
    StartWorkerThread([state = state_] { state->WaitForRanges(); }).detach();
  } catch (const std::system_error&) {
    state_->watching = false;
  }
}

WriteBackWatch::~WriteBackWatch() {
  std::unique_lock lock(state_->mutex);
  state_->abandoned = true;
  state_->ranges.clear();
  state_->openings.clear();
  state_->added.notify_all();
  state_->idle.wait_for(lock, kLetGoWithin, [this] { return !state_->waitingForRange; });
}

void WriteBackWatch::Started(const io::File& file, std::uint64_t offset, std::uint64_t size) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->abandoned) {
      return;
    }
    std::shared_ptr<io::File> opening = state_->watching ? state_->OpeningOf(file) : nullptr;
    if (state_->watching && !opening) {
      return;
    }
    if (opening && opening->IsOpen()) {
      state_->ranges.push_back({std::move(opening), offset, size});
      state_->added.notify_one();
      return;
    }
  }
  state_->onDevice += size;  // the system cannot tell when the range is there
}

std::uint64_t WriteBackWatch::OnDevice() const {
  return state_->onDevice.load(std::memory_order_relaxed);
}

}  // namespace Fonctions

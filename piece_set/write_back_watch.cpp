#include "write_back_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "process_limits.h"
#include "worker_threads.h"

namespace Fonctions {

namespace {

#ifdef __linux__
constexpr bool kSystemTells = true;  // sync_file_range waits for a range
#else
constexpr bool kSystemTells = false;
#endif

// Files the watch holds at once: a small share of what the process may open, so that the
// command's own files (a quarter for the batches of flushes) never run short. A range of a
// further file, the watch being that far behind the copy, is not counted before the flush.
std::size_t MostFiles() {
  constexpr std::uint64_t kLargest = 32;
  const std::optional<std::uint64_t> limit = io::OpenFileLimit();
  return static_cast<std::size_t>(limit ? std::min(*limit / 32, kLargest) : kLargest);
}

// How often the watch looks for new ranges: often enough for a progress shown four times a
// second, seldom enough that the copy, which does not wake it, keeps its processor (one wake-up
// per range measured a thousand more context switches for a split of 512 MiB).
constexpr std::chrono::milliseconds kLookEvery{20};

// How long the watch's end waits for it to let go of the files, so that they are gone before the
// command says anything: plenty for a disk that answers, and short beside the half second a stop
// may take when the device holds a range.
constexpr std::chrono::milliseconds kLetGoWithin{50};

struct WatchedRange {
  std::shared_ptr<io::File> file;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t tag = 0;
};

}  // namespace

struct WriteBackWatch::State {
  std::atomic<std::uint64_t> onDevice{0};
  std::mutex mutex;
  std::condition_variable added;  // the watch is ending
  std::condition_variable over;
  std::deque<WatchedRange> ranges;
  // The watch's handles of the files with ranges to wait for, by identity.
  std::vector<std::pair<io::FileIdentity, std::shared_ptr<io::File>>> handles;
  const std::size_t mostFiles = MostFiles();
  std::optional<Failure> failure;
  bool ending = false;
  bool ended = false;

  // The watch's handle of file; nothing when it holds too many, or the system gives none.
  std::shared_ptr<io::File> HandleOf(const io::File& file) {
    const std::optional<io::FileIdentity> identity = file.Identity();
    if (!identity) {
      return nullptr;
    }
    for (const auto& [id, handle] : handles) {
      if (id == *identity) {
        return handle;
      }
    }
    if (handles.size() >= mostFiles) {
      return nullptr;
    }
    std::error_code ec;
    auto handle = std::make_shared<io::File>(file.Duplicate(ec));
    if (!handle->IsOpen()) {
      return nullptr;
    }
    handles.emplace_back(*identity, handle);
    return handle;
  }

  // The handle of a range waited for, given back: closed with its last range.
  void LetGo(WatchedRange& range, std::unique_lock<std::mutex>& lock) {
    const bool last =
        std::none_of(ranges.begin(), ranges.end(),
                     [&range](const WatchedRange& other) { return other.file == range.file; });
    if (!last) {
      return;
    }
    std::erase_if(handles, [&range](const auto& held) { return held.second == range.file; });
    lock.unlock();
    std::error_code ec;
    const bool closed = range.file->Close(ec);
    lock.lock();
    if (!closed && !failure) {
      failure = Failure{range.tag, ec};
    }
  }

  void WaitForRanges() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (!added.wait_for(lock, kLookEvery, [this] { return ending || !ranges.empty(); })) {
        continue;
      }
      if (ending) {
        break;
      }
      WatchedRange range = std::move(ranges.front());
      ranges.pop_front();
      lock.unlock();
      std::error_code ec;
      const bool waited = range.file->WaitForWriteBack(range.offset, range.size, ec);
      if (waited) {
        onDevice += range.size;
      }
      lock.lock();
      if (!waited && !failure) {
        failure = Failure{range.tag, ec};
      }
      LetGo(range, lock);
    }
    std::deque<WatchedRange> dropped;
    dropped.swap(ranges);
    handles.clear();
    lock.unlock();
    dropped.clear();
    lock.lock();
    ended = true;
    over.notify_all();
  }
};

WriteBackWatch::WriteBackWatch(bool waits) : state_(std::make_shared<State>()) {
  if (!kSystemTells || !waits) {
    state_->ended = true;
    return;
  }
  try {
    // Detached: after a stop nothing waits for a device that may hold a range for minutes.
    StartWorkerThread([state = state_] { state->WaitForRanges(); }).detach();
  } catch (const std::system_error&) {
    state_->ended = true;  // no watch: every range counts at once
  }
}

WriteBackWatch::~WriteBackWatch() {
  std::unique_lock lock(state_->mutex);
  state_->ending = true;
  state_->added.notify_all();
  state_->over.wait_for(lock, kLetGoWithin, [this] { return state_->ended; });
}

std::optional<WriteBackWatch::Failure> WriteBackWatch::Finish() {
  std::unique_lock lock(state_->mutex);
  state_->ending = true;
  state_->added.notify_all();
  state_->over.wait(lock, [this] { return state_->ended; });
  return state_->failure;
}

void WriteBackWatch::Started(const io::File& file, std::uint64_t offset, std::uint64_t size,
                             std::uint64_t tag) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->ending) {
      return;
    }
    if (!state_->ended) {
      if (std::shared_ptr<io::File> handle = state_->HandleOf(file)) {
        state_->ranges.push_back({std::move(handle), offset, size, tag});
      }
      return;  // without a handle, the range counts when the flush finds it there
    }
  }
  state_->onDevice += size;
}

bool WriteBackWatch::Waits() const {
  const std::lock_guard lock(state_->mutex);
  return !state_->ended;
}

std::uint64_t WriteBackWatch::OnDevice() const {
  return state_->onDevice.load(std::memory_order_relaxed);
}

}  // namespace Fonctions

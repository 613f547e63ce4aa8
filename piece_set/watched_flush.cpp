#include "watched_flush.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "worker_threads.h"

namespace Fonctions {

namespace {

// What the flushing thread and the watching one share. The flushing thread owns it with the
// watcher until the wait ends; after a stop, alone, until its current flush returns.
struct FlushState {
  std::vector<FileToFlush> files;
  std::atomic<std::uint64_t> onDevice{0};
  std::atomic<bool> abandoned{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<std::size_t> failed;
  std::error_code error;
};

// Data go to the device range by range, so that the share there is known as it grows, and so
// that after a stop the thread lets go of the files within one range's time.
constexpr std::uint64_t kRange = std::uint64_t{8} << 20;

bool FlushFile(FlushState& state, FileToFlush& file, std::error_code& ec) {
  if (!file.waitsForWriteBack) {
    state.onDevice += file.length;
    return state.abandoned || file.file.Flush(ec);
  }
  for (std::uint64_t at = 0; at < file.length && !state.abandoned; at += kRange) {
    const std::uint64_t size = std::min(kRange, file.length - at);
    if (!file.file.WaitForWriteBack(at, size, ec)) {
      return false;
    }
    state.onDevice += size;
  }
  return state.abandoned || file.file.Flush(ec);
}

void FlushAll(FlushState& state) {
  for (std::size_t i = 0; i < state.files.size(); ++i) {
    std::error_code ec;
    const bool flushed = state.abandoned || FlushFile(state, state.files[i], ec);
    std::error_code closeError;
    const bool closed = state.files[i].file.Close(closeError);
    if (!(flushed && closed) && !state.failed) {
      state.failed = i;
      state.error = flushed ? closeError : ec;
    }
  }
  const std::lock_guard lock(state.mutex);
  state.done = true;
  state.finished.notify_all();
}

}  // namespace

FlushOutcome FlushWhileWatching(std::vector<FileToFlush> files,
                                const std::function<bool(std::uint64_t onDevice)>& watch) {
  auto state = std::make_shared<FlushState>();
  state->files = std::move(files);
  try {
    // Detached: after a stop nothing waits for a flush that the device may hold for minutes.
    StartWorkerThread([state] { FlushAll(*state); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare (a limit on the user's threads): the flush is done here, unwatched,
    // and a stop asked meanwhile is seen once it is over.
    FlushAll(*state);
  }
  std::unique_lock lock(state->mutex);
  for (;;) {
    const bool done =
        state->finished.wait_for(lock, kFlushWatchEvery, [&state] { return state->done; });
    if (done) {
      break;
    }
    lock.unlock();
    const bool goOn = watch(state->onDevice);
    lock.lock();
    if (!goOn && !state->done) {
      state->abandoned = true;
      return {FlushOutcome::Result::kStopped};
    }
  }
  if (state->failed) {
    return {FlushOutcome::Result::kFailed, *state->failed, state->error};
  }
  return {FlushOutcome::Result::kFlushed};
}

}  // namespace Fonctions

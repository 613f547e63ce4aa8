#include "watched_flush.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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
};

void FlushAll(FlushState& state) {
  for (std::size_t i = 0; i < state.files.size(); ++i) {
    std::error_code ec;
    const bool flushed = state.abandoned || state.files[i].file.Flush(ec);
    const bool closed = state.files[i].file.Close(ec);
    if (!(flushed && closed) && !state.failed) {
      state.failed = i;
    }
    state.onDevice += state.files[i].length;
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
  // Detached: after a stop nothing waits for a flush that the device may hold for minutes.
  std::thread([state] { FlushAll(*state); }).detach();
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
    return {FlushOutcome::Result::kFailed, *state->failed};
  }
  return {FlushOutcome::Result::kFlushed};
}

}  // namespace Fonctions

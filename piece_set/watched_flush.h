// The wait for a command's files to reach the device, which on a slow disk lasts seconds to
// minutes, made without deafness to a stop: the flushes run on a thread of their own while the
// command's thread keeps watching. A stop then ends the wait at once; the files, still being
// flushed, may be removed by name at once, and are closed as soon as the system lets go of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "file_io.h"

namespace Fonctions {

// A finished file, and its length (what its flush puts on the device). On a file system that
// keeps its files in memory (io::KeepsFilesInMemory) there is no write-back to wait for: the
// whole length counts as on the device at once, and only the flush itself is asked for.
struct FileToFlush {
  io::File file;
  std::uint64_t length = 0;
  bool waitsForWriteBack = true;
};

struct FlushOutcome {
  enum class Result { kFlushed, kFailed, kStopped };
  Result result = Result::kFlushed;
  std::size_t failed = 0;   // with kFailed: the first file, in order, whose flush or close failed
  std::error_code error{};  // and the system's reason
};

// How often the watch is called while the flushes run.
inline constexpr std::chrono::milliseconds kFlushWatchEvery{20};

// Flushes and closes the files in order, while this thread calls watch(bytes of them on the
// device so far) at least every kFlushWatchEvery; a watch that returns false ends the wait with
// kStopped, and the rest are then closed unflushed. Every file is closed once the outcome is
// kFlushed or kFailed.
FlushOutcome FlushWhileWatching(std::vector<FileToFlush> files,
                                const std::function<bool(std::uint64_t onDevice)>& watch);

}  // namespace Fonctions

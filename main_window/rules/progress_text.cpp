/*
 * Builds the French caption of a running command and decides when it may change.
 * ProgressPace::Next compares the time it is given with the times it remembers, then returns
 * nothing or has ProgressText build the text. Those times move only when a caption is returned,
 * and the start of the wait is never cleared, so one object serves one command.
 */
#include "progress_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "user_texts.h"

namespace window_rules {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTimeLeftAfter{2000};
constexpr milliseconds kChangeEvery{250};
constexpr milliseconds kFlushShareAfter{1000};
constexpr std::int64_t kMostSeconds = 99;

std::string CommandWord(Command command) {
  return command == Command::kSplit ? "Découpage" : "Jonction";
}

// Whole per cent, rounded down so that 100 % means every byte.
std::uint64_t PerCent(std::uint64_t done, std::uint64_t total) {
  // Keeps done * 100 within 64 bits for any length.
  const std::uint64_t scale = total / (std::numeric_limits<std::uint64_t>::max() / 100) + 1;
  // With 2 of 3 bytes done, scale is 1 and 200 / 3 gives 66.
  return done / scale * 100 / (total / scale);
}

// The time the rest takes at the rate so far: seconds rounded up (never "0 s" before the end),
// minutes to the nearest.
std::string TimeLeft(std::uint64_t done, std::uint64_t total, milliseconds elapsed) {
  // Needs done above 0 and below total, which ProgressText checks. 40 of 100 bytes in 3000 ms
  // leave 4500 ms, shown as 5 s.
  const long double leftMs = static_cast<long double>(elapsed.count()) *
                             static_cast<long double>(total - done) /
                             static_cast<long double>(done);
  const auto seconds = static_cast<std::int64_t>(std::ceil(leftMs / 1000));
  if (seconds <= kMostSeconds) {
    return ", reste " + std::to_string(seconds) + " s";
  }
  // 149 s gives 179 / 60 = 2 min, 150 s gives 3 min.
  return ", reste " + std::to_string((seconds + 30) / 60) + " min";
}

}  // namespace

std::string ProgressText(Command command, std::uint64_t done, std::uint64_t total,
                         milliseconds elapsed, std::optional<std::uint64_t> onDevice) {
  const std::string head = std::string(kCaption) + " — " + CommandWord(command);
  if (done >= total) {
    const std::string waiting = head + " : écriture sur le disque";
    return onDevice ? waiting + ", " + std::to_string(PerCent(*onDevice, total)) + " %" : waiting;
  }
  std::string text = head + " : " + std::to_string(PerCent(done, total)) + " %";
  if (elapsed >= kTimeLeftAfter && done > 0) {
    text += TimeLeft(done, total, elapsed);
  }
  return text;
}

std::optional<std::string> ProgressPace::Next(std::uint64_t done, std::uint64_t total,
                                              std::uint64_t onDevice, Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - start_);
  if (done < total) {
    // lastChange_ is empty at the first call, so the first caption is not held back.
    if (lastChange_ && now - *lastChange_ < kChangeEvery) {
      return std::nullopt;
    }
    lastChange_ = now;
    return ProgressText(command_, done, total, elapsed);
  }
  if (!flushSince_) {
    flushSince_ = now;
    lastChange_ = now;
    return ProgressText(command_, done, total, elapsed);
  }
  // Both limits apply: the share waits a second, then follows the usual pace.
  if (now - *flushSince_ < kFlushShareAfter || now - *lastChange_ < kChangeEvery) {
    return std::nullopt;
  }
  lastChange_ = now;
  // Capped at total so that the share never passes 100 %.
  return ProgressText(command_, done, total, elapsed, std::min(onDevice, total));
}

}  // namespace window_rules

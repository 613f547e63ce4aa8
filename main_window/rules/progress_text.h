// The caption while a command runs: how far it is, how long it has left, and the wait for the
// device at the end, in UTF-8; no window here, so that the texts and their pace are tested
// directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace window_rules {

enum class Command { kSplit, kJoin };

// The caption when done of total bytes are copied after elapsed: the per cent, then, from two
// seconds on, the time left; "écriture sur le disque" once every byte is copied.
std::string ProgressText(Command command, std::uint64_t done, std::uint64_t total,
                         std::chrono::milliseconds elapsed);

// Decides when the caption changes: at most four times a second, except for the wait for the
// device, which shows at once since nothing follows it.
class ProgressPace {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressPace(Command command, Clock::time_point start) : command_(command), start_(start) {}

  // The caption for this progress at now, or nothing when it is too soon for a change.
  std::optional<std::string> Next(std::uint64_t done, std::uint64_t total, Clock::time_point now);
  // The command waited that long (for an answer): that time does not count as running.
  void Pause(Clock::duration paused) { start_ += paused; }

 private:
  Command command_;
  Clock::time_point start_;
  std::optional<Clock::time_point> lastChange_;
  bool lastShown_ = false;
};

}  // namespace window_rules

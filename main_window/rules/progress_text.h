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
// seconds on, the time left; "écriture sur le disque" once every byte is copied, with the share
// of them on the device when given.
std::string ProgressText(Command command, std::uint64_t done, std::uint64_t total,
                         std::chrono::milliseconds elapsed,
                         std::optional<std::uint64_t> onDevice = std::nullopt);

// Decides when the caption changes: at most four times a second, except for the start of the
// wait for the device, which shows at once; its share on the device follows once that wait has
// lasted a second.
class ProgressPace {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressPace(Command command, Clock::time_point start) : command_(command), start_(start) {}

  // The caption for this progress at now (onDevice: the bytes of total known to be on the
  // device), or nothing when it is too soon for a change.
  std::optional<std::string> Next(std::uint64_t done, std::uint64_t total, std::uint64_t onDevice,
                                  Clock::time_point now);

 private:
  Command command_;
  Clock::time_point start_;
  std::optional<Clock::time_point> lastChange_;
  std::optional<Clock::time_point> flushSince_;  // when the wait for the device began
};

}  // namespace window_rules

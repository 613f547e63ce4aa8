// A one-line progress bar redrawn in place: per cent, bytes done of the total, rate and time
// left, fitted to the terminal's width as it is at each redraw.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console_output.h"

namespace morcelo_cli {

// The bar's text for done of total bytes after the given seconds, e.g.
// " 42 % [########............]  430,5 / 1024,0 Mio  812,3 Mio/s  reste 1 s", within columns - 1
// characters, so that no terminal wraps it: when the line is narrower, the bar shrinks, then
// the bytes, the bar, the rate and the time left are left out, in that order.
std::string FormatProgress(std::uint64_t done, std::uint64_t total, double seconds,
                           std::size_t columns = 80);

class ProgressBar {
 public:
  explicit ProgressBar(Stream stream) : stream_(stream) {}

  // Redraws the bar, at most ten times a second, and always when the copy is complete.
  void Show(std::uint64_t done, std::uint64_t total);
  // Removes the bar from the screen so that the next line starts clean.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  Stream stream_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  std::size_t drawnWidth_ = 0;
};

}  // namespace morcelo_cli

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

// The bar's text while the command waits for the device, onDevice of the total bytes being
// there, e.g. " 45 % [#########...........]  460,8 / 1024,0 Mio  écriture sur le disque", fitted
// as FormatProgress's.
std::string FormatFlushProgress(std::uint64_t onDevice, std::uint64_t total,
                                std::size_t columns = 80);

class ProgressBar {
 public:
  explicit ProgressBar(Stream stream) : stream_(stream) {}

  // Redraws the bar, at most ten times a second, and always when the copy is complete.
  void Show(std::uint64_t done, std::uint64_t total);
  // From the first call on, the bar shows the wait for the device, and Show() changes it no
  // more: redrawn as Show() is, and always when every byte is there.
  void ShowFlush(std::uint64_t onDevice, std::uint64_t total);
  // Removes the bar from the screen so that the next line starts clean.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  // Whether a line changed now is drawn: the last one always.
  bool TimeToDraw(bool last, Clock::time_point now);
  void Draw(const std::string& line, std::size_t columns);

  Stream stream_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  std::size_t drawnWidth_ = 0;
  bool flushing_ = false;
};

}  // namespace morcelo_cli

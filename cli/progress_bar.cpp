#include "progress_bar.h"

#include <cstdio>

namespace morcelo_cli {

namespace {

constexpr int kBarCells = 20;
constexpr double kMiB = 1024.0 * 1024.0;

// One decimal, French style: a decimal comma.
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string result(text);
  if (const std::size_t point = result.find('.'); point != std::string::npos) {
    result[point] = ',';
  }
  return result;
}

struct Unit {
  double bytes;
  const char* name;
};

Unit UnitFor(std::uint64_t total) {
  if (total >= (std::uint64_t{1} << 30)) {
    return {1024.0 * kMiB, "Gio"};
  }
  if (total >= (std::uint64_t{1} << 20)) {
    return {kMiB, "Mio"};
  }
  return {1024.0, "Kio"};
}

}  // namespace

std::string FormatProgress(std::uint64_t done, std::uint64_t total, double seconds) {
  const std::uint64_t shownDone = done < total ? done : total;
  const int percent = total == 0 ? 100 : static_cast<int>(shownDone * 100 / total);
  const int filled = total == 0 ? kBarCells : static_cast<int>(shownDone * kBarCells / total);
  char head[16];
  std::snprintf(head, sizeof head, "%3d %% [", percent);
  std::string line(head);
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarCells - filled), '.');
  const Unit unit = UnitFor(total);
  line += "]  " + Decimal(static_cast<double>(shownDone) / unit.bytes) + " / " +
          Decimal(static_cast<double>(total) / unit.bytes) + " " + unit.name;
  if (seconds > 0) {
    line += "  " + Decimal(static_cast<double>(shownDone) / kMiB / seconds) + " Mio/s";
  }
  return line;
}

void ProgressBar::Show(std::uint64_t done, std::uint64_t total) {
  const Clock::time_point now = Clock::now();
  if (done < total && now - lastDrawn_ < kRedrawEvery) {
    return;
  }
  lastDrawn_ = now;
  const std::string line =
      FormatProgress(done, total, std::chrono::duration<double>(now - start_).count());
  // Spaces cover what is left of a longer line drawn before.
  const std::size_t padding = drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0;
  WriteText(stream_, "\r" + line + std::string(padding, ' '));
  drawnWidth_ = line.size() + padding;
}

void ProgressBar::Clear() {
  if (drawnWidth_ == 0) {
    return;
  }
  WriteText(stream_, "\r" + std::string(drawnWidth_, ' ') + "\r");
  drawnWidth_ = 0;
}

}  // namespace morcelo_cli

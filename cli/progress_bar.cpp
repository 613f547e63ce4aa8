#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "terminal.h"

namespace morcelo_cli {

namespace {

constexpr int kBarCells = 20;
constexpr int kFewestCells = 10;
constexpr double kMiB = 1024.0 * 1024.0;
// As the window's caption: a time left once the rate means something, in seconds up to this.
constexpr double kTimeLeftAfter = 2.0;
constexpr std::int64_t kMostSeconds = 99;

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

// The time the rest takes at the rate so far: seconds rounded up (never "0 s" before the end),
// minutes to the nearest.
std::string TimeLeft(std::uint64_t done, std::uint64_t total, double seconds) {
  const auto left = static_cast<std::int64_t>(
      std::ceil(seconds * static_cast<double>(total - done) / static_cast<double>(done)));
  if (left <= kMostSeconds) {
    return "reste " + std::to_string(left) + " s";
  }
  return "reste " + std::to_string((left + 30) / 60) + " min";
}

// Every part of the line; the bar has `cells` cells, none when 0.
struct Parts {
  std::string percent;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string bytes;
  std::string rate;
  std::string left;

  std::string Line(int cells, bool withBytes, bool withRate, bool withLeft) const {
    std::string line = percent;
    if (cells > 0) {
      const int filled =
          total == 0 ? cells : static_cast<int>(done * static_cast<std::uint64_t>(cells) / total);
      line += " [";
      line.append(static_cast<std::size_t>(filled), '#');
      line.append(static_cast<std::size_t>(cells - filled), '.');
      line += ']';
    }
    const auto add = [&line](bool shown, const std::string& part) {
      if (shown && !part.empty()) {
        line += "  " + part;
      }
    };
    add(withBytes, bytes);
    add(withRate, rate);
    add(withLeft, left);
    return line;
  }
};

// The per cent, the bar and the bytes for done of total.
void FillBytes(Parts& parts, std::uint64_t done, std::uint64_t total) {
  parts.done = done < total ? done : total;
  parts.total = total;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d %%",
                total == 0 ? 100 : static_cast<int>(parts.done * 100 / total));
  parts.percent = percent;
  const Unit unit = UnitFor(total);
  parts.bytes = Decimal(static_cast<double>(parts.done) / unit.bytes) + " / " +
                Decimal(static_cast<double>(total) / unit.bytes) + " " + unit.name;
}

// The longest of the line's forms that fits in columns.
std::string Fitted(const Parts& parts, std::size_t columns) {
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  std::string line;
  for (int cells = kBarCells; cells >= kFewestCells; --cells) {
    if ((line = parts.Line(cells, true, true, true)).size() <= room) {
      return line;
    }
  }
  // Least needed first: the bytes, the bar, the rate, the time left.
  if ((line = parts.Line(kFewestCells, false, true, true)).size() <= room ||
      (line = parts.Line(0, false, true, true)).size() <= room ||
      (line = parts.Line(0, false, false, true)).size() <= room) {
    return line;
  }
  return parts.percent.substr(0, room);
}

}  // namespace

std::string FormatProgress(std::uint64_t done, std::uint64_t total, double seconds,
                           std::size_t columns) {
  Parts parts;
  FillBytes(parts, done, total);
  if (seconds > 0) {
    parts.rate = Decimal(static_cast<double>(parts.done) / kMiB / seconds) + " Mio/s";
  }
  if (seconds >= kTimeLeftAfter && parts.done > 0 && parts.done < total) {
    parts.left = TimeLeft(parts.done, total, seconds);
  }
  return Fitted(parts, columns);
}

std::string FormatFlushProgress(std::uint64_t onDevice, std::uint64_t total, std::size_t columns) {
  Parts parts;
  FillBytes(parts, onDevice, total);
  parts.left = "écriture sur le disque";
  return Fitted(parts, columns);
}

bool ProgressBar::TimeToDraw(bool last, Clock::time_point now) {
  if (!last && now - lastDrawn_ < kRedrawEvery) {
    return false;
  }
  lastDrawn_ = now;
  return true;
}

void ProgressBar::Show(std::uint64_t done, std::uint64_t total) {
  const Clock::time_point now = Clock::now();
  if (flushing_ || !TimeToDraw(done >= total, now)) {
    return;
  }
  const std::size_t columns = TerminalColumns(stream_).value_or(80);
  Draw(FormatProgress(done, total, std::chrono::duration<double>(now - start_).count(), columns),
       columns);
}

void ProgressBar::ShowFlush(std::uint64_t onDevice, std::uint64_t total) {
  const bool first = !flushing_;
  flushing_ = true;
  if (!TimeToDraw(first || onDevice >= total, Clock::now())) {
    return;
  }
  const std::size_t columns = TerminalColumns(stream_).value_or(80);
  Draw(FormatFlushProgress(onDevice, total, columns), columns);
}

void ProgressBar::Draw(const std::string& line, std::size_t columns) {
  // Spaces cover what is left of a longer line drawn before, never past the last column but one.
  const std::size_t covered = std::min(drawnWidth_, columns > 1 ? columns - 1 : 0);
  const std::size_t padding = covered > line.size() ? covered - line.size() : 0;
  WriteText(stream_, "\r" + line + std::string(padding, ' '));
  drawnWidth_ = line.size() + padding;
}

void ProgressBar::Clear() {
  if (drawnWidth_ == 0) {
    return;
  }
  std::string blank(drawnWidth_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  WriteText(stream_, blank);
  drawnWidth_ = 0;
}

}  // namespace morcelo_cli

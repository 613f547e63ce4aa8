/*
 * Builds the caption from byte counts and elapsed time, and limits how often it changes.
 * Pace::Next() decides whether a new caption is due and has Text() build it; an empty result means
 * the shown one stays. It passes from copying to waiting for the device at the first call where
 * done reaches total.
 */
#include "progress_caption.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace progress_caption {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTimeLeftAfter{2000};
constexpr milliseconds kChangeEvery{250};
constexpr milliseconds kFlushShareAfter{1000};
constexpr std::int64_t kMostSeconds = 99;

QString CommandWord(Command command) {
  return command == Command::kSplit ? QStringLiteral("Découpage") : QStringLiteral("Jonction");
}

// Whole per cent, rounded down so that 100 % means every byte.
std::uint64_t PerCent(std::uint64_t done, std::uint64_t total) {
  // Keeps done * 100 within 64 bits for any length.
  const std::uint64_t scale = total / (std::numeric_limits<std::uint64_t>::max() / 100) + 1;
  // Both counts are divided by scale, which is 1 for totals below about 1.8e17 bytes: 2 of 3 gives
  // 200 / 3 = 66.
  return done / scale * 100 / (total / scale);
}

// The time the rest takes at the rate so far: seconds rounded up (never "0 s" before the end),
// minutes to the nearest.
QString TimeLeft(std::uint64_t done, std::uint64_t total, milliseconds elapsed) {
  // Needs done above 0, which Text() checks. 25 of 100 bytes in 3000 ms leave 3000 * 75 / 25 =
  // 9000 ms, shown as 9 s.
  const long double leftMs = static_cast<long double>(elapsed.count()) *
                             static_cast<long double>(total - done) /
                             static_cast<long double>(done);
  const auto seconds = static_cast<std::int64_t>(std::ceil(leftMs / 1000));
  if (seconds <= kMostSeconds) {
    return QStringLiteral(", reste %1 s").arg(seconds);
  }
  // 100 s gives 130 / 60 = 2 min; 149 s is still 2, 150 s is 3.
  return QStringLiteral(", reste %1 min").arg((seconds + 30) / 60);
}

}  // namespace

QString Text(Command command, std::uint64_t done, std::uint64_t total, milliseconds elapsed,
             std::optional<std::uint64_t> onDevice) {
  const QString head = kIdle + QStringLiteral(" — ") + CommandWord(command);
  if (done >= total) {
    const QString waiting = head + QStringLiteral(" : écriture sur le disque");
    return onDevice ? waiting + QStringLiteral(", %1 %").arg(PerCent(*onDevice, total)) : waiting;
  }
  QString text = head + QStringLiteral(" : %1 %").arg(PerCent(done, total));
  if (elapsed >= kTimeLeftAfter && done > 0) {
    text += TimeLeft(done, total, elapsed);
  }
  return text;
}

std::optional<QString> Pace::Next(std::uint64_t done, std::uint64_t total, std::uint64_t onDevice,
                                  Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - start_);
  if (done < total) {
    // lastChange_ is empty at the first call, so that caption shows without a wait.
    if (lastChange_ && now - *lastChange_ < kChangeEvery) {
      return std::nullopt;
    }
    lastChange_ = now;
    return Text(command_, done, total, elapsed);
  }
  if (!flushSince_) {
    flushSince_ = now;
    lastChange_ = now;
    return Text(command_, done, total, elapsed);
  }
  if (now - *flushSince_ < kFlushShareAfter || now - *lastChange_ < kChangeEvery) {
    return std::nullopt;
  }
  lastChange_ = now;
  // Capped at total so that the share cannot pass 100 %.
  return Text(command_, done, total, elapsed, std::min(onDevice, total));
}

}  // namespace progress_caption

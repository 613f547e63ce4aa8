// The caption while a command runs, as Qt shows it: the texts and their pace are the shared
// rules' (window_rules, also the Win32 window's). No widget here, so that they are tested
// directly.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

#include "progress_text.h"
#include "user_texts.h"

namespace progress_caption {

// The caption when no command runs, and before any message box.
inline const QString kIdle = QString::fromUtf8(
    window_rules::kCaption.data(), static_cast<qsizetype>(window_rules::kCaption.size()));

using Command = window_rules::Command;

// The caption when done of total bytes are copied after elapsed: the per cent, then, from two
// seconds on, the time left; "écriture sur le disque" once every byte is copied, with the share
// of them on the device when given.
inline QString Text(Command command, std::uint64_t done, std::uint64_t total,
                    std::chrono::milliseconds elapsed,
                    std::optional<std::uint64_t> onDevice = std::nullopt) {
  return QString::fromStdString(
      window_rules::ProgressText(command, done, total, elapsed, onDevice));
}

// Decides when the caption changes: at most four times a second, except for the start of the
// wait for the device, which shows at once; its share on the device follows once that wait has
// lasted a second.
class Pace {
 public:
  using Clock = window_rules::ProgressPace::Clock;

  Pace(Command command, Clock::time_point start) : pace_(command, start) {}

  // The caption for this progress at now (onDevice: the bytes of total known to be on the
  // device), or nothing when it is too soon for a change.
  std::optional<QString> Next(std::uint64_t done, std::uint64_t total, std::uint64_t onDevice,
                              Clock::time_point now) {
    const std::optional<std::string> text = pace_.Next(done, total, onDevice, now);
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
  }

 private:
  window_rules::ProgressPace pace_;
};

}  // namespace progress_caption

/*
 * Turns the engine's callbacks into terminal lines and remembers how the command ended. Both
 * message callbacks build one line and hand it to ShowLine, which picks the stream and updates
 * outcome_; notices bypass it and leave outcome_ alone. Progress reaches the bar only if the
 * constructor made one, and the bar is wiped before a line is printed.
 */
#include "console_host.h"

#include "console_output.h"
#include "stop_signal.h"
#include "system_reason.h"

namespace morcelo_cli {

std::string MessageLine(const std::string& sTitle, const std::string& sText) {
  const auto trimmed = [](const std::string& s) {
    // For "  ab ", first is 2 and the last kept index 3, so 3 - 2 + 1 = 2 characters remain; with
    // spaces alone, substr from npos would throw.
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  const std::string title = trimmed(sTitle);
  const std::string text = trimmed(sText);
  return text.empty() ? title : title + " — " + text;
}

ConsoleHost::ConsoleHost(bool quiet, bool showProgress) : quiet_(quiet) {
  if (showProgress) {
    bar_.emplace(Stream::kError);
  }
}

void ConsoleHost::ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                              const std::string& sText) {
  ShowLine(kind, MessageLine(sTitle, sText));
}

void ConsoleHost::ShowMessageWithCause(Fonctions::MessageKind kind, const std::string& sTitle,
                                       const std::string& sText, const std::error_code& cause) {
  ShowLine(kind, MessageLine(sTitle, sText) + " : " + SystemReason(cause));
}

void ConsoleHost::ShowLine(Fonctions::MessageKind kind, const std::string& line) {
  EndProgress();
  if (kind == Fonctions::MessageKind::kMended) {
    // The command is done; the line is for the one who passes the set on, even with --quiet.
    WriteLine(Stream::kError, line);
  } else if (kind == Fonctions::MessageKind::kDone) {
    // Set before quiet_ is tested, so a silenced completion still counts as done.
    outcome_ = Outcome::kDone;
    if (!quiet_) {
      WriteLine(Stream::kOutput, line);
    }
  } else {
    // Kinds other than kMended and kDone land here; the latest such message or kDone decides
    // outcome_.
    outcome_ = Outcome::kError;
    WriteLine(Stream::kError, line);
  }
}

void ConsoleHost::ShowNotice(const std::string& sTitle, const std::string& sText) {
  EndProgress();
  WriteLine(Stream::kError, MessageLine(sTitle, sText));
}

bool ConsoleHost::StopRequested() {
  return StopExitStatus() != 0;
}

void ConsoleHost::ShowProgress(std::uint64_t done, std::uint64_t total) {
  if (bar_) {
    bar_->Show(done, total);
  }
}

void ConsoleHost::ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) {
  if (bar_) {
    bar_->ShowFlush(onDevice, total);
  }
}

// Clear writes nothing when no bar is drawn, so repeated calls are harmless.
void ConsoleHost::EndProgress() {
  if (bar_) {
    bar_->Clear();
  }
}

}  // namespace morcelo_cli

// The engine's host on a terminal: messages become lines, progress a bar, the stop request comes
// from Ctrl-C or a termination signal.
#pragma once

#include <optional>
#include <string>

#include "fonctions.h"
#include "progress_bar.h"

namespace morcelo_cli {

// A message box as one line: "title — text", without the spaces that frame the text in a box.
std::string MessageLine(const std::string& sTitle, const std::string& sText);

enum class Outcome { kNoMessage, kDone, kError };

class ConsoleHost : public Fonctions::Host {
 public:
  // quiet keeps the completion message off the output; the bar shows only when it is wanted.
  ConsoleHost(bool quiet, bool showProgress);

  void DoEvents() override {}  // no event loop: the command runs on the program's only thread
  void ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                   const std::string& sText) override;
  // The message's line, then " : " and the system's reason.
  void ShowMessageWithCause(Fonctions::MessageKind kind, const std::string& sTitle,
                            const std::string& sText, const std::error_code& cause) override;
  // On the error stream, even with quiet: it says something about the command's safety.
  void ShowNotice(const std::string& sTitle, const std::string& sText) override;
  bool StopRequested() override;
  void ShowProgress(std::uint64_t done, std::uint64_t total) override;
  void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) override;

  // Removes the progress bar, if any, from the screen.
  void EndProgress();
  Outcome outcome() const { return outcome_; }

 private:
  void ShowLine(Fonctions::MessageKind kind, const std::string& line);

  bool quiet_;
  std::optional<ProgressBar> bar_;
  Outcome outcome_ = Outcome::kNoMessage;
};

}  // namespace morcelo_cli

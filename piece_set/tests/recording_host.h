// A host for the engine's tests that records what the engine shows and asks, and can ask it to
// stop at a chosen moment.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "fonctions.h"

namespace morcelo_test {

struct Shown {
  std::string title;
  std::string text;
  bool operator==(const Shown&) const = default;
};

// How a failing test prints one: as the command line writes it.
inline void PrintTo(const Shown& shown, std::ostream* out) {
  *out << '"' << shown.title << " — " << shown.text << '"';
}

class RecordingHost : public Fonctions::Host {
 public:
  void DoEvents() override;
  void ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                   const std::string& sText) override;
  void ShowMessageWithCause(Fonctions::MessageKind kind, const std::string& sTitle,
                            const std::string& sText, const std::error_code& cause) override;
  bool StopRequested() override { return stop; }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override;

  std::vector<Shown> shown;
  std::vector<Fonctions::MessageKind> kinds;  // of each message shown
  std::vector<std::error_code> causes;        // of each: the system's error, or none
  std::function<void()> onMessage;            // runs as each message is shown
  int turns = 0;
  bool stop = false;
  std::function<void(RecordingHost&)> onTurn;  // runs inside every DoEvents
  std::uint64_t stopAtDone = UINT64_MAX;       // asks to stop once this many bytes are copied
  std::uint64_t lastDone = 0;
  std::uint64_t lastTotal = 0;
  bool progressWentBack = false;
};

}  // namespace morcelo_test

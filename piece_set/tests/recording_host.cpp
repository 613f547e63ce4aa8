/*
 * Records each message across three vectors kept at equal length, so one index finds its text,
 * kind and cause.
 */
#include "recording_host.h"

namespace morcelo_test {

void RecordingHost::DoEvents() {
  ++turns;
  if (onTurn) {
    onTurn(*this);
  }
}

void RecordingHost::ShowMessage(Fonctions::MessageKind kind, const std::string& sTitle,
                                const std::string& sText) {
  if (onMessage) {
    onMessage();
  }
  shown.push_back({sTitle, sText});
  kinds.push_back(kind);
  causes.emplace_back();
}

void RecordingHost::ShowMessageWithCause(Fonctions::MessageKind kind, const std::string& sTitle,
                                         const std::string& sText, const std::error_code& cause) {
  ShowMessage(kind, sTitle, sText);
  // Needs the entry ShowMessage has just pushed; an override that skips it breaks this.
  causes.back() = cause;
}

void RecordingHost::ShowProgress(std::uint64_t done, std::uint64_t total) {
  // Must run before lastDone is updated; 300 then 200 sets it for good, a repeated 300 does not.
  progressWentBack = progressWentBack || done < lastDone || done > total;
  lastDone = done;
  stop = stop || done >= stopAtDone;
  lastTotal = total;
}

}  // namespace morcelo_test

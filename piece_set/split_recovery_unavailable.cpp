// A build without recovery files: a split asked for them is refused, and no other split has any
// of Morcelo's to remove.
#include "messages.h"
#include "split_recovery.h"

namespace Fonctions {

StepEnding PlanRecoveryFiles(SplitRecovery& recovery) {
  if (recovery.volumes > 0) {
    return Ending::Refused(messages::kRecoveryFilesTitle, messages::kNoRecoveryFilesHere);
  }
  return std::nullopt;
}

StepEnding WriteRecoveryFiles(const SplitRecovery& recovery, const ReadPiece& read,
                              PendingOutputs& outputs, const std::function<bool()>& turn) {
  (void)recovery, (void)read, (void)outputs, (void)turn;
  return std::nullopt;
}

}  // namespace Fonctions

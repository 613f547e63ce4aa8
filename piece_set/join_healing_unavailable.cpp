// A build without recovery files sees none beside a set: every join goes on as usual.
#include "join_healing.h"

namespace Fonctions {

// Empty but defined, since state_'s unique_ptr needs a complete type to delete where the
// destructor is defined.
struct HealingJoin::State {};

HealingJoin::HealingJoin() = default;
HealingJoin::~HealingJoin() = default;

StepEnding HealingJoin::Look(SetFiles& set, bool headerRead, Host& host) {
  (void)set, (void)headerRead, (void)host;
  // No refusal: as Needed() stays false, the caller itself then refuses an unreadable header.
  return std::nullopt;
}

bool HealingJoin::Needed() const {
  return false;
}

const SliceChecks* HealingJoin::ChecksDuringCopy() const {
  // With null, the copy compares only the list's checksums and never collects pieces for Mend.
  return nullptr;
}

StepEnding HealingJoin::Mend(SetFiles& set, const std::vector<int>& numbers) {
  (void)set, (void)numbers;
  return std::nullopt;
}

std::vector<Ending> HealingJoin::Join(const CopyOfSet& copy, Host& host) {
  (void)copy, (void)host;
  // No ending means nothing is told to the user; the caller comes here only when Needed() is true.
  return {};
}

bool HealingJoin::MustLookAgain() const {
  return false;
}

StepEnding HealingJoin::LookAgain(SetFiles& set, Host& host) {
  (void)set, (void)host;
  return std::nullopt;
}

bool HealingJoin::RebuildsPieceOne(const SetFiles& set) const {
  (void)set;
  return false;
}

}  // namespace Fonctions

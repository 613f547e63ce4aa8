// A build without recovery files sees none beside a set.
#include "recovery_of_pieces.h"

namespace Fonctions {

StepEnding LookAtRecovery(const std::string& sFolder, const std::string& sBase, bool damaged,
                          const std::function<bool(std::uint64_t)>& turn,
                          RecoveryOutlook& outlook) {
  (void)sFolder, (void)sBase, (void)damaged, (void)turn;
  outlook = {};
  return std::nullopt;
}

}  // namespace Fonctions

/*
 * Looks up the recovery set, then, only if damage is reported, has FindDamage read the pieces and
 * Solve decide whether the slices suffice. Finding no set is a normal end, with the outlook left
 * at zeros.
 */
#include "recovery_of_pieces.h"

#include "par2_files.h"
#include "par2_repair.h"

namespace Fonctions {

StepEnding LookAtRecovery(const std::string& sFolder, const std::string& sBase, bool damaged,
                          const std::function<bool(std::uint64_t)>& turn,
                          RecoveryOutlook& outlook) {
  outlook = {};
  const std::optional<par2::RecoverySet> set = par2::SetOfPieces(sFolder, sBase);
  if (!set) {
    return std::nullopt;
  }
  outlook.slices = set->recoverySlices.size();
  if (!damaged) {
    return std::nullopt;
  }
  par2::Damage damage;
  // An ending here leaves slices filled in but damaged and repairable unset.
  if (StepEnding ending = par2::FindDamage(*set, sFolder, damage, turn)) {
    return ending;
  }
  outlook.damaged = damage.files.size();
  outlook.repairable = !damage.files.empty() && par2::Solve(*set, damage.slices).has_value();
  return std::nullopt;
}

}  // namespace Fonctions

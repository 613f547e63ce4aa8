// What the recovery files beside a set can do for its pieces, as a repair and a check see it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "command_ending.h"

namespace Fonctions {

// The recovery slices of the recovery files that describe the pieces of sBase in sFolder (a
// folder part with its separator), and with `damaged`, what a repair would rebuild.
struct RecoveryOutlook {
  std::size_t slices = 0;   // sound recovery slices; 0 when no recovery file describes the set
  std::size_t damaged = 0;  // pieces missing or damaged, as their slices' checksums show
  bool repairable = false;  // the slices rebuild every one of them
};

// No slices where the build reads no recovery files. With `damaged`, every piece is read again:
// turn(bytes just read) false stops, as a stopped ending.
StepEnding LookAtRecovery(const std::string& sFolder, const std::string& sBase, bool damaged,
                          const std::function<bool(std::uint64_t)>& turn, RecoveryOutlook& outlook);

}  // namespace Fonctions

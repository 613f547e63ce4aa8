// The recovery files a split writes with its pieces (BASE.par2 and its volumes, one recovery
// slice each, a slice per piece), and the earlier ones of Morcelo's for the base that it removes.
// The Windows build writes none: a split asked for them is refused there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "command_ending.h"
#include "pending_outputs.h"
#include "shared_steps.h"

namespace Fonctions {

// Reads [at, at + size) of piece n as the split writes it; false when it cannot.
using ReadPiece =
    std::function<bool(std::uint64_t n, std::uint64_t at, char* into, std::size_t size)>;

struct SplitRecovery {
  std::string folder;              // the set's, with its separator
  std::string base;                // the pieces' base name
  std::uint32_t volumes = 0;       // none: only the earlier files of Morcelo's go
  std::vector<NewFile> pieces;     // every piece, in order
  std::vector<NewFile> files;      // what it writes, once planned
  std::vector<std::string> stale;  // Morcelo's earlier files it does not rewrite: full paths,
                                   // for the commit to remove
};

// Before anything is written: the files it writes and those it removes, or a refusal (more
// volumes than pieces, a name another program's file or a folder holds, a build without them).
StepEnding PlanRecoveryFiles(SplitRecovery& recovery);

// Once every piece is written: the recovery files as temporaries of outputs, flushed and closed.
// A turn between chunks; false stops.
StepEnding WriteRecoveryFiles(const SplitRecovery& recovery, const ReadPiece& read,
                              PendingOutputs& outputs, const std::function<bool()>& turn);

}  // namespace Fonctions

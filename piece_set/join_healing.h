// The join of a set that this program's recovery files describe: every piece is checked against
// the slice checksums they hold, and pieces missing or damaged are rebuilt into the copy from
// their recovery slices. The pieces themselves are only read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_ending.h"
#include "set_files.h"
#include "sha256.h"

namespace Fonctions {

// What the join knows once it has read piece 1's header, named its copy and read the list.
struct CopyOfSet {
  const SetFiles& set;
  // Of each piece, from the list of Morcelo's beside the set; nothing without one.
  const std::optional<std::vector<Sha256Digest>>& digests;
  const std::string& outputFolder;  // a folder part, with its separator
  const std::string& outputPath;
  const std::string& outputName;
};

// Nothing when the join goes on as usual: no recovery files of this program's describe the set,
// or they find every piece whole. Otherwise how the join ended: the completion followed by the
// note naming the pieces rebuilt, or the refusal (too few recovery slices, nothing written), a
// failure or a stop. Every file is closed and every temporary removed when it returns.
std::optional<std::vector<Ending>> JoinWithRecovery(const CopyOfSet& copy, Host& host);

}  // namespace Fonctions

// Files that an earlier, longer split of the same base left beyond a set's count. They may be
// the user's, so they are never removed; the user is told of them instead.
#pragma once

#include <optional>
#include <string>

#include "command_ending.h"

namespace Fonctions {

// The note naming the files BASE.(count + 1), BASE.(count + 2), ... that are there in sFolder,
// up to the first number that is not; nothing when BASE.(count + 1) is not there.
std::optional<Ending> StalePiecesNote(const std::string& sFolder, const std::string& sBase,
                                      int count);

}  // namespace Fonctions

// The checksum list BASE.000 beside a set, as a command finds it: absent, some other file (never
// read as a list, replaced or removed), one that cannot be read, or a list of Morcelo's.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_ending.h"
#include "sha256.h"

namespace Fonctions {

enum class ListFile { kAbsent, kForeign, kUnreadable, kMorcelos };

struct FoundList {
  ListFile state = ListFile::kAbsent;
  std::string path;
  std::string name;       // its file-name part, for messages
  std::string text;       // of a list of Morcelo's, when read whole
  std::error_code error;  // why it could not be read, when unreadable
  bool whole = false;
};

// The list of the set whose pieces are named sFolder + sBase + ".NNN"; its whole text when
// bWhole, otherwise only enough of it to tell a list from another file.
FoundList LookForChecksumList(const std::string& sFolder, const std::string& sBase, bool bWhole);

// The checksums a join or a check compares each piece with (nothing when the set has no list
// of Morcelo's beside it), or the refusal: a list that cannot be read, or that describes other
// pieces than pieceNames.
StepEnding ReadSetChecksums(const std::string& sFolder, const std::string& sBase,
                            const std::vector<std::string>& pieceNames,
                            std::optional<std::vector<Sha256Digest>>& digests);

}  // namespace Fonctions

// The SHA-256 of whole pieces of a set, keyed by piece number: each read once, by the workers of
// the set (one per processor the process may run on, at most 8), every worker into its own
// buffer, with the host's turns and the bytes read as progress.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "command_ending.h"
#include "fonctions.h"
#include "set_files.h"
#include "sha256.h"

namespace Fonctions {

// Opens a piece for its copy or its checksum; it must still have the length that was checked.
StepEnding OpenPiece(const PieceFile& piece, io::File& file);

// What became of one piece's checksum.
struct PieceChecksum {
  enum class State { kNotAsked, kDone, kUnopened, kUnreadable };
  State state = State::kNotAsked;
  Sha256Digest digest{};      // with kDone
  std::optional<Ending> why;  // with kUnopened: missing, unreadable or a stop (OpenPiece's)
};

// The checksums of pieces[i] for every i with wanted[i]; the others are kNotAsked. Nothing when
// it was asked to stop.
std::optional<std::vector<PieceChecksum>> HashPieces(const std::vector<PieceFile>& pieces,
                                                     const std::vector<bool>& wanted, Host& host);

}  // namespace Fonctions

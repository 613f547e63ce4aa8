/*
 * Works out how a source is cut into pieces and which piece sizes are accepted.
 */
#include "piece_plan.h"

#include <algorithm>

namespace Fonctions {

std::uint64_t PiecePlan::LengthOf(std::uint64_t iNumber) const {
  const std::uint64_t offset = OffsetOf(iNumber);
  // The last piece may be shorter, and a number past the end has length 0.
  return offset >= sourceLength ? 0 : std::min(pieceSize, sourceLength - offset);
}

PiecePlan PlanPieces(std::uint64_t sourceLength, std::uint64_t pieceSize) {
  // 10 bytes in pieces of 4 give 2 + 1 = 3; pieceSize must not be 0.
  const std::uint64_t count = sourceLength / pieceSize + (sourceLength % pieceSize != 0 ? 1 : 0);
  return PiecePlan{sourceLength, pieceSize, count};
}

bool IsValidSizeKB(std::int64_t lSizeKB) {
  return lSizeKB >= kMinSizeKB && lSizeKB <= kMaxSizeKB;
}

}  // namespace Fonctions

// How a source of a given length is cut: pieces 1 to N-1 hold one piece size each, piece N the
// rest.
#pragma once

#include <cstdint>

namespace Fonctions {

inline constexpr std::int32_t kMinSizeKB = 1;
inline constexpr std::int32_t kMaxSizeKB = 2097151;  // the largest whose bytes fit in 31 bits

struct PiecePlan {
  std::uint64_t sourceLength = 0;
  std::uint64_t pieceSize = 0;
  std::uint64_t count = 0;  // may exceed what a header can describe; the caller checks

  // Offset in the source and length of the data of piece iNumber (1 to count).
  std::uint64_t OffsetOf(std::uint64_t iNumber) const { return (iNumber - 1) * pieceSize; }
  std::uint64_t LengthOf(std::uint64_t iNumber) const;
};

// pieceSize must be at least 1.
PiecePlan PlanPieces(std::uint64_t sourceLength, std::uint64_t pieceSize);

bool IsValidSizeKB(std::int64_t lSizeKB);

}  // namespace Fonctions

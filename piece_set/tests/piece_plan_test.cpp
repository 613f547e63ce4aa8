/*
 * Checks the arithmetic that cuts a source into pieces: one table of plans drives both the count
 * test and a walk over every piece, and a second lists accepted and refused sizes.
 */
#include <gtest/gtest.h>

#include "piece_plan.h"

namespace Fonctions {
namespace {

struct PlanCase {
  // Lengths here are in bytes, whereas IsValidSizeKB takes KB.
  std::uint64_t source;
  std::uint64_t piece;
  std::uint64_t count;
  std::uint64_t lastLength;
};

constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kGiB = kKB * kKB * kKB;

// One byte past an exact multiple adds a piece: 2800 KB + 1 in 1400 KB pieces gives 3, the last 1
// byte long. The final row expects 1000, so the plan must not stop at 999.
constexpr PlanCase kPlans[] = {
    {1, 1 * kKB, 1, 1},
    {700, 1 * kKB, 1, 700},
    {1400 * kKB, 1400 * kKB, 1, 1400 * kKB},
    {2 * 1400 * kKB, 1400 * kKB, 2, 1400 * kKB},
    {2 * 1400 * kKB + 1, 1400 * kKB, 3, 1},
    // Beyond 32 bits: a 5 GiB + 3 source in 2,097,151 KB pieces, and one in 4 GiB ones.
    {5 * kGiB + 3, 2097151 * kKB, 3, 5 * kGiB + 3 - 2 * 2097151 * kKB},
    {9 * kGiB, 4 * kGiB, 3, kGiB},
    {999 * 300 * kKB, 300 * kKB, 999, 300 * kKB},
    {999 * 300 * kKB + 1, 300 * kKB, 1000, 1},
};

TEST(PiecePlan, CountAndLastLength) {
  for (const PlanCase& c : kPlans) {
    const PiecePlan plan = PlanPieces(c.source, c.piece);
    EXPECT_EQ(plan.count, c.count) << c.source << "/" << c.piece;
    EXPECT_EQ(plan.LengthOf(plan.count), c.lastLength) << c.source << "/" << c.piece;
  }
}

TEST(PiecePlan, PiecesTileTheSourceExactly) {
  for (const PlanCase& c : kPlans) {
    const PiecePlan plan = PlanPieces(c.source, c.piece);
    std::uint64_t next = 0;
    for (std::uint64_t n = 1; n <= plan.count; ++n) {
      // Pieces count from 1; an offset equal to the lengths summed so far rules out gaps and
      // overlaps.
      ASSERT_EQ(plan.OffsetOf(n), next) << c.source << " piece " << n;
      ASSERT_GT(plan.LengthOf(n), 0u);
      ASSERT_LE(plan.LengthOf(n), c.piece);
      if (n < plan.count) {
        ASSERT_EQ(plan.LengthOf(n), c.piece);
      }
      next += plan.LengthOf(n);
    }
    EXPECT_EQ(next, c.source);
  }
}

// 2097152 KB is exactly 2^31 bytes, the first size refused.
TEST(PiecePlan, ValidSizes) {
  const std::pair<std::int64_t, bool> cases[] = {
      {0, false},      {-5, false},      {1, true},          {1400, true},
      {2097151, true}, {2097152, false}, {INT32_MIN, false}, {std::int64_t{1} << 40, false},
  };
  for (const auto& [size, valid] : cases) {
    EXPECT_EQ(IsValidSizeKB(size), valid) << size;
  }
}

}  // namespace
}  // namespace Fonctions

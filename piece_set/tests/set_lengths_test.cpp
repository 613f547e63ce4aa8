/*
 * Checks, from the data lengths alone, which pieces of a set PiecesOfWrongLength reports as not
 * fitting the others. Each row of a table gives the lengths and the expected piece numbers, and
 * one loop runs them all, naming the row that fails.
 */
#include <gtest/gtest.h>

#include "set_lengths.h"

namespace Fonctions {
namespace {

struct LengthsCase {
  const char* name;
  std::vector<std::uint64_t> dataLengths;  // of pieces 1 to N, piece 1 without its header
  // Piece numbers count from 1 and must come in ascending order, as the vectors are compared
  // element by element.
  std::vector<int> departing;
};

// In the last row, the pieces before the final one are mostly 4 long, so 2, 4 and 6 (lengths 1, 9
// and 0) depart, while the final 3 is allowed to be shorter. With two pieces no majority exists: 5
// then 6 reports both.
const LengthsCase kCases[] = {
    {"no piece (count 000)", {}, {}},
    {"one piece", {7}, {}},
    {"one piece holding only its header", {0}, {1}},
    {"two pieces", {5, 5}, {}},
    {"two pieces, a shorter last one", {5, 1}, {}},
    {"two pieces, piece 2 longer: either may be damaged", {5, 6}, {1, 2}},
    {"two pieces, piece 1 holding only its header", {0, 3}, {1}},
    {"two pieces, piece 2 empty", {5, 0}, {2}},
    {"as a split wrote them", {4, 4, 4, 4, 1}, {}},
    {"last piece as long as the others", {4, 4, 4}, {}},
    {"a middle piece cut short", {4, 4, 2, 4, 3}, {3}},
    {"a middle piece lengthened", {4, 5, 4, 4, 3}, {2}},
    {"a middle piece emptied", {4, 4, 4, 0, 3}, {4}},
    {"piece 1 cut short", {2, 4, 4, 3}, {1}},
    {"piece 1 holding only its header", {0, 4, 4, 3}, {1}},
    {"last piece lengthened", {4, 4, 4, 5}, {4}},
    {"last piece emptied", {4, 4, 4, 0}, {4}},
    {"a full piece and the last swapped", {4, 2, 4, 4, 4}, {2}},
    {"three pieces, the two full ones differ: the shorter is damaged", {4, 3, 1}, {2}},
    {"three pieces, piece 1 the shorter", {3, 4, 1}, {1}},
    {"a tie between two lengths: the larger wins", {4, 4, 2, 2, 1}, {3, 4}},
    {"every full piece empty", {0, 0, 0, 2}, {1, 2, 3}},
    {"every piece empty", {0, 0, 0}, {1, 2, 3}},
    {"several departing", {4, 1, 4, 9, 4, 0, 4, 3}, {2, 4, 6}},
};

TEST(PiecesOfWrongLength, NamesThePiecesThatDepartFromTheSet) {
  for (const LengthsCase& c : kCases) {
    EXPECT_EQ(PiecesOfWrongLength(c.dataLengths), c.departing) << c.name;
  }
}

}  // namespace
}  // namespace Fonctions

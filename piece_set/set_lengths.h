// The lengths a split gives the pieces of a set, checked before a join writes anything: a cut
// short, lengthened or emptied piece is found and named instead of joined into a wrong copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Fonctions {

// The numbers (from 1, in order) of the pieces whose data lengths depart from those of a set a
// split wrote: one length P of at least 1 byte for every piece but the last, and a last piece
// of 1 to P bytes. dataLengths holds the data of pieces 1 to N, piece 1 without its header.
//
// P is the length most of the full pieces (all but the last) share, an empty piece not counting.
// When lengths tie, the largest wins: a piece cut short in transit is the common damage, so of
// two full pieces that differ the shorter one is taken for the damaged one. With two pieces, a
// piece 2 longer than piece 1's data could be either one's fault: both are named.
std::vector<int> PiecesOfWrongLength(const std::vector<std::uint64_t>& dataLengths);

// The same for a set some of whose pieces are missing or unreadable (nothing in their place):
// those neither vote for P nor are named here, and the others are judged as if they were there.
std::vector<int> PiecesOfWrongLength(const std::vector<std::optional<std::uint64_t>>& dataLengths);

}  // namespace Fonctions

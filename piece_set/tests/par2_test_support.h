// What the tests of recovery files share: a set split in a scratch folder, its recovery files
// written as a split with recovery writes them, and Debian's par2 run on them.
#pragma once

#include <cstdint>
#include <string>

#include "test_support.h"

namespace morcelo_test {

// a.bin of `length` bytes split into pieces of sizeKB KB a.001, a.002, ...; returns the count.
int SplitIntoPieces(const ScratchFolder& folder, std::uint64_t length, std::int32_t sizeKB,
                    std::uint32_t seed = 7);
// a.par2 and `count` volumes for the pieces of a; false when they could not be written.
bool WriteRecoveryFilesOf(const ScratchFolder& folder, int pieces, std::uint32_t count,
                          std::size_t memory = std::size_t{32} << 20);
// The pieces' bytes, in order, by name.
Contents PiecesOf(const ScratchFolder& folder, int pieces);

}  // namespace morcelo_test

// The repair of the files a recovery set protects: which input slices are damaged or missing,
// which recovery slices solve for them (Gaussian elimination over GF(2^16)), and their bytes
// rebuilt a stripe at a time, so that memory stays bounded whatever the slice size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_ending.h"
#include "gf16.h"
#include "par2_recovery_set.h"

namespace Fonctions::par2 {

// Gives the caller its turn, with the bytes read since the last one; false stops.
using ReadTurn = std::function<bool(std::uint64_t bytes)>;

struct Damage {
  std::vector<std::size_t> files;     // of the set's files, those to write again, in order
  std::vector<std::uint64_t> slices;  // the input slices to rebuild, in order
};

// Reads every file of the set in sFolder (a folder part with its separator) and compares each
// slice, where it stands, with its MD5: a file missing, of another length or with a slice that
// differs is to be written again. Stopped when turn() returns false.
StepEnding FindDamage(const RecoverySet& set, const std::string& sFolder, Damage& damage,
                      const ReadTurn& turn);

// How each damaged slice is made from the sound ones: damaged slice m is the sum over the intact
// input slices i of inputFactors[m][i] times slice i, and over the chosen recovery slices j of
// recoveryFactors[m][j] times recovery slice j.
struct Solution {
  std::vector<std::size_t> recoverySlices;  // chosen, as indices in set.recoverySlices
  std::vector<std::vector<gf16::Element>> inputFactors;
  std::vector<std::vector<gf16::Element>> recoveryFactors;
};

// Nothing when the recovery slices are too few, or give no independent equations enough.
std::optional<Solution> Solve(const RecoverySet& set, const std::vector<std::uint64_t>& damaged);

// Receives [offset, offset + size) of damaged slice m (an index in damage.slices): for each
// slice, its stripes in order. False stops the rebuild.
using RebuiltBytes =
    std::function<bool(std::size_t m, std::uint64_t offset, const char* data, std::size_t size)>;

// Receives [offset, offset + size) of intact input slice i as the rebuild reads it: each slice's
// bytes once, in order, a stripe at a time. False stops the rebuild.
using SoundBytes =
    std::function<bool(std::uint64_t i, std::uint64_t offset, const char* data, std::size_t size)>;

enum class RebuildResult { kDone, kStopped, kUnreadable, kMismatch };
// Rebuilds every damaged slice from the sound slices in sFolder, at most `memory` bytes of
// stripes at a time, and checks each against its MD5 (kMismatch when one differs: the recovery
// data were not those of these files). unreadableName names the file that could not be read.
// With `sound`, every intact slice is read and given to it, even when none is to be rebuilt.
RebuildResult Rebuild(const RecoverySet& set, const std::string& sFolder, const Damage& damage,
                      const Solution& solution, const RebuiltBytes& deliver, const ReadTurn& turn,
                      std::string& unreadableName, std::size_t memory = std::size_t{32} << 20,
                      const SoundBytes& sound = {});

// What a rebuild's result means for the command: nothing when it is done; otherwise a stop, the
// file that could not be read, or the damaged pieces (by name) that the recovery data did not
// rebuild as their checksums say, with the recovery slices there are.
StepEnding EndingOfRebuild(RebuildResult result, const std::string& unreadableName,
                           const std::vector<std::string>& damagedNames, std::size_t slices);

}  // namespace Fonctions::par2

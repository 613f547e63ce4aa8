// The recovery files of a set in its folder: BASE.par2, the index, and the volumes
// BASE.vol000+01.par2, BASE.vol001+01.par2, ..., one recovery slice each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "par2_recovery_set.h"

namespace Fonctions::par2 {

// File-name parts, without folder.
std::string IndexName(const std::string& sBase);
std::string VolumeName(const std::string& sBase, std::uint32_t exponent);

// The paths of the files in sFolder (a folder part as SplitPath gives it, with its separator)
// whose names are those of recovery files of sBase: the index and any BASE.vol<...>.par2, this
// program's or another's, sorted.
std::vector<std::string> RecoveryFilePaths(const std::string& sFolder, const std::string& sBase);

// The packets of each of those files that can be opened.
std::vector<ReadRecoveryFile> ReadRecoveryFiles(const std::vector<std::string>& paths);

// Of the recovery files of sBase in sFolder, the paths of those this program wrote: their
// creator packet names Morcelo. A split replaces or removes them with its pieces; it never
// touches the others. Their recovery slices are not read.
std::vector<std::string> MorcelosRecoveryFiles(const std::string& sFolder,
                                               const std::string& sBase);

// Of the sets the recovery files of sFolder describe, one whose files are the pieces of sBase,
// each once, from 001 on: this program's when there is one, else the one with the most recovery
// slices; nothing when none is.
std::optional<RecoverySet> SetOfPieces(const std::string& sFolder, const std::string& sBase);
// The same from this program's own recovery files alone, those a join may rely on: nothing
// when none of them is there, whatever other programs left.
std::optional<RecoverySet> MorcelosSetOfPieces(const std::string& sFolder,
                                               const std::string& sBase);

// The base a recovery file's name gives ("a.vol003+01.par2" and "a.par2" give "a"); nothing for
// another name.
std::optional<std::string> BaseOfRecoveryFile(const std::string& sName);

}  // namespace Fonctions::par2

// The checksum list BASE.000 that a split may write beside its pieces: one SHA-256 per piece, as
// plain `sha256sum` lines that every checker reads (GNU, busybox, shasum, rhash). What tells it
// from any other file of that name is its lines alone: one per piece, naming BASE.001, BASE.002,
// ... in order. Version 1.0.0 wrote a marker line first; such lists are still read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sha256.h"

namespace Fonctions {

// The first line of a list written by version 1.0.0 begins so.
inline constexpr std::string_view kChecksumListMarker = "# Morcelo : sommes de contrôle SHA-256";

struct ChecksumEntry {
  Sha256Digest digest{};
  std::string name;  // the piece's file-name part
  bool operator==(const ChecksumEntry&) const = default;
};

// The whole list: UTF-8, LF line ends, one line per entry.
std::string FormatChecksumList(const std::vector<ChecksumEntry>& entries);

// Whether a file with this text is a list of Morcelo's for pieces named sBase.001, sBase.002, ...
// (sBase a file-name part): one that begins with the old marker, or whose every line is an
// entry, at least one, naming those pieces in order from the first.
bool IsChecksumList(std::string_view text, std::string_view sBase);

enum class ChecksumListReading {
  kNotAList,    // some other file: never read as a list, replaced or removed
  kNotThisSet,  // a list of Morcelo's, but for other pieces, or with a line it cannot read
  kThisSet,
};

struct ChecksumListContent {
  ChecksumListReading reading = ChecksumListReading::kNotAList;
  std::vector<Sha256Digest> digests;  // for kThisSet: one per piece, in piece order
};

// Reads a list against the set of pieceCount pieces named sBase.001, sBase.002, ...
ChecksumListContent ReadChecksumList(std::string_view text, std::string_view sBase,
                                     std::size_t pieceCount);

}  // namespace Fonctions

// The checksum list BASE.000 that a split may write beside its pieces: one SHA-256 per piece, in
// the format that `sha256sum -c` reads, behind a marker line that tells it from any other file
// of that name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sha256.h"

namespace Fonctions {

// The first line of every list begins so; a file that does not is never read as a list.
inline constexpr std::string_view kChecksumListMarker = "# Morcelo : sommes de contrôle SHA-256";

struct ChecksumEntry {
  Sha256Digest digest{};
  std::string name;  // the piece's file-name part
  bool operator==(const ChecksumEntry&) const = default;
};

// The whole list: UTF-8, LF line ends, the marker naming the source, then one line per entry.
std::string FormatChecksumList(std::string_view sourceName,
                               const std::vector<ChecksumEntry>& entries);

// Whether a file that begins with these bytes is a list of Morcelo's.
bool IsChecksumList(std::string_view text);

enum class ChecksumListReading {
  kNotAList,    // some other file: never read as a list, replaced or removed
  kNotThisSet,  // a list of Morcelo's, but for other pieces, or with a line it cannot read
  kThisSet,
};

struct ChecksumListContent {
  ChecksumListReading reading = ChecksumListReading::kNotAList;
  std::vector<Sha256Digest> digests;  // for kThisSet: one per piece, in piece order
};

// Reads a list against the file-name parts of the set's pieces, in piece order.
ChecksumListContent ReadChecksumList(std::string_view text,
                                     const std::vector<std::string>& pieceNames);

}  // namespace Fonctions

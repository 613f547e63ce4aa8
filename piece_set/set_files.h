// The files of a set as a join or a check finds them before either reads a byte of data: piece 1
// and its header, then each piece and its length, from one look at each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_ending.h"
#include "file_io.h"
#include "named_file.h"
#include "piece_header.h"

namespace Fonctions {

// Named from the selected file, piece 1, whose header is read.
struct SetFiles : NamedFile {
  HeaderContent header;
  HeaderBytes headerBytes{};  // as read, which piece 1's checksum starts with
  std::uint32_t permissions = io::kNewFilePermissions;  // for a file of its data: piece 1's
};

struct PieceFile {
  std::string path;
  std::string name;
  std::uint64_t dataStart = 0;  // the header's length for piece 1
  // The file's length; nothing when it is missing or no regular file (error says which).
  std::optional<std::uint64_t> length;
  std::error_code error;

  bool Missing() const { return !length && error == std::errc::no_such_file_or_directory; }
  // Piece 1 cut inside its header: not the piece whose header was read.
  bool HeaderCut() const { return length && *length < dataStart; }
  // The length of its data, when it has one.
  std::optional<std::uint64_t> DataLength() const {
    return length && !HeaderCut() ? std::optional(*length - dataStart) : std::nullopt;
  }
};

// The header of piece 1; refused when piece 1 cannot be read or holds no valid header.
StepEnding ReadSetHeader(SetFiles& set);

// Every piece the header announces, in order.
std::vector<PieceFile> LookAtPieces(const SetFiles& set);

}  // namespace Fonctions

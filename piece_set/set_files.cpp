#include "set_files.h"

#include "messages.h"

namespace Fonctions {

namespace msg = messages;

StepEnding ReadSetHeader(SetFiles& set) {
  // The header and piece 1's data come from one file, BASE.001, whatever name gave the base (a
  // selected "fz001" names the set of "f.001"): a header read elsewhere would announce a set
  // whose data it does not hold.
  const std::string firstPath = PieceName(set.folder, set.parts.base, 1);
  const std::string firstName = SplitPath(firstPath, true);
  std::error_code ec;
  io::File first = io::File::OpenForReading(firstPath, ec);
  if (!first.IsOpen()) {
    // The selected file itself is unreadable; piece 1 under another name is a missing piece.
    const bool missingPiece = firstPath != set.path && ec == std::errc::no_such_file_or_directory;
    return EndingOfOpen(ec, firstName,
                        missingPiece
                            ? Ending::Refused(msg::kMissingPieceTitle, msg::MissingPiece(firstName))
                            : Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(firstName)));
  }
  HeaderBytes header{};
  const std::size_t got = first.ReadAt(header.data(), header.size(), 0, ec);
  if (ec) {
    return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(firstName));
  }
  std::optional<HeaderContent> read = ReadHeader(header);
  if (got < header.size() || !read) {
    return Ending::Refused(msg::kBadHeaderTitle, msg::kBadHeader);
  }
  set.header = std::move(*read);
  set.permissions = first.PermissionsForData();
  return std::nullopt;
}

std::vector<PieceFile> LookAtPieces(const SetFiles& set) {
  std::vector<PieceFile> pieces;
  pieces.reserve(static_cast<std::size_t>(set.header.count));
  for (int i = 1; i <= set.header.count; ++i) {
    PieceFile piece;
    piece.path = PieceName(set.folder, set.parts.base, i);
    piece.name = SplitPath(piece.path, true);
    piece.dataStart = i == 1 ? kHeaderSize : 0;
    // Only a regular file is a piece: a folder, a FIFO or a device is refused now, as the copy
    // would refuse it.
    piece.length = io::LengthOfFile(piece.path, piece.error);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<std::string> NamesOf(const std::vector<PieceFile>& pieces) {
  std::vector<std::string> names;
  names.reserve(pieces.size());
  for (const PieceFile& piece : pieces) {
    names.push_back(piece.name);
  }
  return names;
}

}  // namespace Fonctions

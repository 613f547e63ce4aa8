#include "set_files.h"

#include "messages.h"

namespace Fonctions {

namespace msg = messages;

StepEnding ReadSetHeader(SetFiles& set) {
  std::error_code ec;
  io::File first = io::File::OpenForReading(set.path, ec);
  if (!first.IsOpen()) {
    return EndingOfOpen(ec, set.name,
                        Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(set.name)));
  }
  HeaderBytes header{};
  const std::size_t got = first.ReadAt(header.data(), header.size(), 0, ec);
  if (ec) {
    return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(set.name)).Because(ec);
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

}  // namespace Fonctions

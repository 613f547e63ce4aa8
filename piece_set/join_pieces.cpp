#include <string_view>
#include <vector>

#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "pending_outputs.h"

namespace Fonctions {

namespace {

namespace msg = messages;

enum class HeaderRead { kRead, kUnreadable, kInvalid };

HeaderRead ReadHeaderOf(const std::string& sPath, HeaderContent& content) {
  std::error_code ec;
  io::File first = io::File::OpenForReading(sPath, ec);
  if (!first.IsOpen()) {
    return HeaderRead::kUnreadable;
  }
  HeaderBytes header{};
  const std::size_t got = first.ReadAt(header.data(), header.size(), 0, ec);
  if (ec) {
    return HeaderRead::kUnreadable;
  }
  std::optional<HeaderContent> read = ReadHeader(header);
  if (got < header.size() || !read) {
    return HeaderRead::kInvalid;
  }
  content = std::move(*read);
  return HeaderRead::kRead;
}

}  // namespace

void JoinPieces(const std::string& sPath, Host& host, const CopyOptions& options) {
  auto show = [&host](std::string_view title, std::string_view text) {
    host.ShowMessage(std::string(title), std::string(text));
  };
  const std::string name = SplitPath(sPath, true);
  const std::optional<NameParts> parts = CutName(name);
  if (!parts) {
    return show(msg::kShortNameTitle, msg::kShortName);
  }
  HeaderContent header;
  switch (ReadHeaderOf(sPath, header)) {
    case HeaderRead::kUnreadable:
      return show(msg::kUnreadableTitle, msg::Unreadable(name));
    case HeaderRead::kInvalid:
      return show(msg::kBadHeaderTitle, msg::kBadHeader);
    case HeaderRead::kRead:
      break;
  }

  // Every piece is looked for before anything is written, so that a missing one costs nothing.
  const std::string folder = SplitPath(sPath, false);
  std::vector<std::string> pieces;
  std::uint64_t total = 0;
  for (int i = 1; i <= header.count; ++i) {
    pieces.push_back(PieceName(folder, parts->base, i));
    const std::optional<std::uint64_t> length = io::LengthOf(pieces.back());
    if (!length && !io::Exists(pieces.back())) {
      return show(msg::kMissingPieceTitle, msg::MissingPiece(SplitPath(pieces.back(), true)));
    }
    total += length.value_or(0);
  }
  total -= header.count > 0 && total >= kHeaderSize ? kHeaderSize : 0;

  const std::string outputPath = *OutputName(sPath, header.extensionText);
  const std::string outputName = SplitPath(outputPath, true);
  if (io::IsFolder(outputPath)) {
    return show(msg::kUnwritableTitle, msg::Unwritable(outputName));
  }
  std::error_code ec;
  PendingOutputs outputs(folder);
  io::File output = outputs.Create(outputPath, ec);
  if (!output.IsOpen()) {
    return show(msg::kUnwritableTitle, msg::Unwritable(outputName));
  }
  RangeCopier copier(options);
  CommandPace pace(host, total);
  std::uint64_t written = 0;
  for (int i = 1; i <= header.count; ++i) {
    const std::string pieceName = SplitPath(pieces[i - 1], true);
    io::File piece = io::File::OpenForReading(pieces[i - 1], ec);
    const std::uint64_t length = piece.IsOpen() ? piece.Length(ec) : 0;
    if (!piece.IsOpen() && ec == std::errc::no_such_file_or_directory) {
      return show(msg::kMissingPieceTitle, msg::MissingPiece(pieceName));
    }
    if (!piece.IsOpen() || ec) {
      return show(msg::kUnreadableTitle, msg::Unreadable(pieceName));
    }
    if (!pace.AtPieceStart()) {
      return;
    }
    const std::uint64_t dataStart = i == 1 ? kHeaderSize : 0;
    if (length < dataStart) {
      return show(msg::kBadHeaderTitle, msg::kBadHeader);
    }
    const std::uint64_t dataLength = length - dataStart;
    switch (copier.Copy(piece, dataStart, dataLength, output, written,
                        [&pace](std::uint64_t done) { return pace.AfterChunk(done); })) {
      case CopyResult::kStopped:
        return;
      case CopyResult::kReadFailed:
        return show(msg::kUnreadableTitle, msg::Unreadable(pieceName));
      case CopyResult::kWriteFailed:
        return show(msg::kUnwritableTitle, msg::Unwritable(outputName));
      case CopyResult::kDone:
        break;
    }
    written += dataLength;
    pace.PieceDone(dataLength);
  }
  const bool flushed = output.Flush(ec);
  if (!output.Close(ec) || !flushed) {
    return show(msg::kUnwritableTitle, msg::Unwritable(outputName));
  }
  std::string failed;
  if (!outputs.PutInPlace(failed, ec)) {
    return show(msg::kUnwritableTitle, msg::Unwritable(outputName));
  }
  show(msg::kDoneTitle, msg::kJoinDone);
}

}  // namespace Fonctions

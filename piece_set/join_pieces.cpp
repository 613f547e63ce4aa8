// The join, in the steps of every command: check the request, hold the folder, prepare (the
// header, every piece and its length, the copy's name: every refusal, nothing written), copy the
// pieces into a temporary, put it in place.
#include <vector>

#include "command_ending.h"
#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "pending_outputs.h"
#include "set_lengths.h"
#include "shared_steps.h"
#include "system_path.h"

namespace Fonctions {

namespace {

namespace msg = messages;

struct Piece {
  std::string path;
  std::string name;
  std::uint64_t dataStart = 0;  // the header's length for piece 1
  std::uint64_t dataLength = 0;
};

// What the join knows once it has prepared, before it writes anything.
struct JoinRequest {
  std::string path;  // the selected file, whose header is read
  std::string name;
  std::string folder;
  NameParts parts;
  HeaderContent header;
  std::vector<Piece> pieces;
  std::uint64_t total = 0;
  std::string outputPath;
  std::string outputName;
  std::uint32_t permissions = io::kNewFilePermissions;  // of the copy: piece 1's
  bool reserveRoom = false;  // the copy is given its room as it is created
};

StepEnding CheckRequest(const std::string& sPath, JoinRequest& request) {
  // Piece names are cut from the path's text: it must be the file's own spelling (on Windows, no
  // short name, no drive-relative path, no '/' left to decide where the copy goes).
  request.path = io::FullLongPath(sPath);
  request.name = SplitPath(request.path, true);
  std::optional<NameParts> parts = CutName(request.name);
  if (!parts) {
    return Ending::Refused(msg::kShortNameTitle, msg::kShortName);
  }
  request.parts = std::move(*parts);
  request.folder = SplitPath(request.path, false);
  return std::nullopt;
}

StepEnding ReadTheHeader(JoinRequest& request) {
  std::error_code ec;
  io::File first = io::File::OpenForReading(request.path, ec);
  if (!first.IsOpen()) {
    return EndingOfOpen(ec, request.name,
                        Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.name)));
  }
  HeaderBytes header{};
  const std::size_t got = first.ReadAt(header.data(), header.size(), 0, ec);
  if (ec) {
    return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(request.name));
  }
  std::optional<HeaderContent> read = ReadHeader(header);
  if (got < header.size() || !read) {
    return Ending::Refused(msg::kBadHeaderTitle, msg::kBadHeader);
  }
  request.header = std::move(*read);
  request.permissions = first.PermissionsForData();
  return std::nullopt;
}

// Every piece is looked for, and its length checked against the set's, before anything is
// written, so that a missing or damaged piece costs nothing.
StepEnding FindPieces(JoinRequest& request) {
  std::vector<std::uint64_t> dataLengths;
  for (int i = 1; i <= request.header.count; ++i) {
    Piece piece;
    piece.path = PieceName(request.folder, request.parts.base, i);
    piece.name = SplitPath(piece.path, true);
    piece.dataStart = i == 1 ? kHeaderSize : 0;
    // Only a regular file is a piece: a folder, a FIFO or a device is refused now, as the copy
    // would refuse it.
    std::error_code ec;
    const std::optional<std::uint64_t> length = io::LengthOfFile(piece.path, ec);
    if (!length && ec == std::errc::no_such_file_or_directory) {
      return Ending::Refused(msg::kMissingPieceTitle, msg::MissingPiece(piece.name));
    }
    if (!length) {
      return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(piece.name));
    }
    if (*length < piece.dataStart) {
      return Ending::Refused(msg::kBadHeaderTitle, msg::kBadHeader);
    }
    piece.dataLength = *length - piece.dataStart;
    dataLengths.push_back(piece.dataLength);
    request.total += piece.dataLength;
    request.pieces.push_back(std::move(piece));
  }
  const std::vector<int> departing = PiecesOfWrongLength(dataLengths);
  if (!departing.empty()) {
    std::vector<std::string> names;
    for (const int number : departing) {
      names.push_back(request.pieces[number - 1].name);
    }
    return Ending::Refused(msg::kDamagedTitle, msg::WrongLengths(names));
  }
  return std::nullopt;
}

StepEnding Prepare(JoinRequest& request) {
  if (StepEnding refusal = ReadTheHeader(request)) {
    return refusal;
  }
  if (StepEnding refusal = FindPieces(request)) {
    return refusal;
  }
  request.outputPath = *OutputName(request.path, request.header.extensionText);
  request.outputName = SplitPath(request.outputPath, true);
  if (StepEnding refusal = CheckNameLength(request.folder, request.outputPath)) {
    return refusal;
  }
  if (StepEnding refusal = CheckFinalName(request.outputPath)) {
    return refusal;
  }
  return CheckRoom(request.folder, {{request.outputName, request.total}}, request.reserveRoom);
}

// Appends the data of one piece to the output; the piece must still have the length that was
// checked.
StepEnding CopyPiece(const Piece& piece, io::File& output, std::uint64_t at,
                     const std::string& outputName, RangeCopier& copier, CommandPace& pace) {
  std::error_code ec;
  io::File file = io::File::OpenForReading(piece.path, ec);
  if (!file.IsOpen()) {
    return EndingOfOpen(ec, piece.name,
                        ec == std::errc::no_such_file_or_directory
                            ? Ending::Failed(msg::kMissingPieceTitle, msg::MissingPiece(piece.name))
                            : Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name)));
  }
  const std::uint64_t length = file.Length(ec);
  if (ec || length != piece.dataStart + piece.dataLength) {
    return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name));
  }
  if (!pace.AtPieceStart()) {
    return Ending::Stopped();
  }
  return EndingOfCopy(copier.Copy(file, piece.dataStart, piece.dataLength, output, at,
                                  [&pace](std::uint64_t done) { return pace.AfterChunk(done); }),
                      piece.name, outputName);
}

// The joined data under a temporary name, flushed and closed when it returns.
StepEnding CopyPieces(const JoinRequest& request, PendingOutputs& outputs, Host& host,
                      const CopyOptions& options) {
  std::error_code ec;
  io::File output = outputs.Create(request.outputPath, ec);
  if (!output.IsOpen()) {
    return EndingOfOpen(ec, request.outputName,
                        Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName)));
  }
  if (request.reserveRoom && !output.Reserve(request.total, ec)) {
    return EndingOfOpen(ec, request.outputName,
                        Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName)));
  }
  RangeCopier copier(options);
  CommandPace pace(host, request.total);
  std::uint64_t written = 0;
  for (const Piece& piece : request.pieces) {
    if (StepEnding ending = CopyPiece(piece, output, written, request.outputName, copier, pace)) {
      return ending;
    }
    written += piece.dataLength;
    pace.PieceDone(piece.dataLength);
  }
  const bool flushed = output.Flush(ec);
  if (!output.Close(ec) || !flushed) {
    return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(request.outputName));
  }
  return std::nullopt;
}

// Every file is closed, every temporary removed and the folder let go when this returns.
Ending Join(const std::string& sPath, Host& host, const CopyOptions& options) {
  JoinRequest request;
  if (StepEnding refusal = CheckRequest(sPath, request)) {
    return *refusal;
  }
  io::FolderLock lock;
  if (StepEnding refusal = HoldFolder(request.folder, lock)) {
    return *refusal;
  }
  if (StepEnding refusal = Prepare(request)) {
    return *refusal;
  }
  // The copy holds the set's data: whoever may not read piece 1 may not read it.
  PendingOutputs outputs(request.folder, request.permissions);
  if (StepEnding failure = CopyPieces(request, outputs, host, options)) {
    return *failure;
  }
  if (StepEnding failure = PutInPlace(outputs)) {
    return *failure;
  }
  return Ending::Done(msg::kJoinDone);
}

}  // namespace

void JoinPieces(const std::string& sPath, Host& host, const CopyOptions& options) {
  Tell(host, Join(sPath, host, options));
}

}  // namespace Fonctions

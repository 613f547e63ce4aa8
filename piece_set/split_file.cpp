#include <string_view>
#include <vector>

#include "command_pace.h"
#include "fonctions.h"
#include "messages.h"
#include "pending_outputs.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// Whether any piece name of the new set would land on the source itself, under its own path or
// through a link.
bool SomePieceIsSource(const std::string& sPath, const io::File& source, const std::string& folder,
                       const std::string& base, std::uint64_t count) {
  const std::optional<io::FileIdentity> sourceId = source.Identity();
  for (std::uint64_t n = 1; n <= count; ++n) {
    const std::string piece = PieceName(folder, base, static_cast<int>(n));
    if (piece == sPath || (sourceId && io::IdentityOf(piece) == sourceId)) {
      return true;
    }
  }
  return false;
}

// How many finished pieces may wait, open, for their flush. Each flush that follows the creation
// of a new file costs the file system a journal commit and a device cache flush (about 2 ms on
// ext4), so pieces are flushed in batches: the first flush of a batch commits for all of them and
// the others only wait for data whose write-back already started during the copy.
constexpr std::size_t kFlushBatch = 256;

struct FinishedPiece {
  io::File file;
  std::string name;
};

// Waits for the finished pieces to reach the device and closes them; failedName names the first
// that failed.
bool FinishAll(std::vector<FinishedPiece>& pieces, std::string& failedName) {
  bool allDone = true;
  for (FinishedPiece& piece : pieces) {
    std::error_code ec;
    const bool flushed = piece.file.Flush(ec);
    const bool closed = piece.file.Close(ec);
    if (allDone && !(flushed && closed)) {
      failedName = piece.name;
      allDone = false;
    }
  }
  pieces.clear();
  return allDone;
}

}  // namespace

void SplitFile(const std::string& sPath, std::int32_t lSizeKB, Host& host,
               const CopyOptions& options) {
  auto show = [&host](std::string_view title, std::string_view text) {
    host.ShowMessage(std::string(title), std::string(text));
  };
  if (!IsValidSizeKB(lSizeKB)) {
    return show(msg::kBadSizeTitle, msg::kBadSize);
  }
  const std::string name = SplitPath(sPath, true);
  const std::optional<NameParts> parts = CutName(name);
  if (!parts) {
    return show(msg::kShortNameTitle, msg::kShortName);
  }

  std::error_code ec;
  io::File source = io::File::OpenForReading(sPath, ec);
  const std::uint64_t length = source.IsOpen() ? source.Length(ec) : 0;
  if (!source.IsOpen() || ec) {
    return show(msg::kUnreadableTitle, msg::Unreadable(name));
  }
  if (length == 0) {
    return show(msg::kEmptyTitle, msg::kEmpty);
  }
  const PiecePlan plan = PlanPieces(length, static_cast<std::uint64_t>(lSizeKB) * 1024);
  if (plan.count > kMaxPieceCount) {
    return show(msg::kTooManyTitle, msg::kTooMany);
  }
  const std::string folder = SplitPath(sPath, false);
  if (SomePieceIsSource(sPath, source, folder, parts->base, plan.count)) {
    return show(msg::kPieceIsSourceTitle, msg::kPieceIsSource);
  }
  // A folder under a piece name would refuse its rename only once other pieces are in place.
  for (std::uint64_t n = 1; n <= plan.count; ++n) {
    const std::string piecePath = PieceName(folder, parts->base, static_cast<int>(n));
    if (io::IsFolder(piecePath)) {
      return show(msg::kUnwritableTitle, msg::Unwritable(SplitPath(piecePath, true)));
    }
  }

  const int count = static_cast<int>(plan.count);
  PendingOutputs outputs(folder);
  RangeCopier copier(options);
  CommandPace pace(host, length);
  // Finished pieces are flushed later, so that their write-back overlaps the copy of the next.
  std::vector<FinishedPiece> unflushed;
  std::string failedName;
  for (int n = 1; n <= count; ++n) {
    if (!pace.AtPieceStart()) {
      return;
    }
    const std::string piecePath = PieceName(folder, parts->base, n);
    const std::string pieceName = SplitPath(piecePath, true);
    io::File piece = outputs.Create(piecePath, ec);
    std::uint64_t at = 0;
    if (piece.IsOpen() && n == 1) {
      const HeaderBytes header = HeaderText(parts->extensionField, count);
      piece.WriteAll(header.data(), header.size(), ec);
      at = header.size();
    }
    if (!piece.IsOpen() || ec) {
      return show(msg::kUnwritableTitle, msg::Unwritable(pieceName));
    }
    const CopyResult copied =
        copier.Copy(source, plan.OffsetOf(n), plan.LengthOf(n), piece, at,
                    [&pace](std::uint64_t done) { return pace.AfterChunk(done); });
    switch (copied) {
      case CopyResult::kStopped:
        return;
      case CopyResult::kReadFailed:
        return show(msg::kUnreadableTitle, msg::Unreadable(name));
      case CopyResult::kWriteFailed:
        return show(msg::kUnwritableTitle, msg::Unwritable(pieceName));
      case CopyResult::kDone:
        break;
    }
    pace.PieceDone(plan.LengthOf(n));
    unflushed.push_back({std::move(piece), pieceName});
    if (unflushed.size() == kFlushBatch && !FinishAll(unflushed, failedName)) {
      return show(msg::kUnwritableTitle, msg::Unwritable(failedName));
    }
  }
  if (!FinishAll(unflushed, failedName)) {
    return show(msg::kUnwritableTitle, msg::Unwritable(failedName));
  }
  source.Close(ec);  // only read: nothing of its close can harm the pieces

  std::string failed;
  if (!outputs.PutInPlace(failed, ec)) {
    return show(msg::kUnwritableTitle, msg::Unwritable(SplitPath(failed, true)));
  }
  show(msg::kDoneTitle, msg::kSplitDone);
}

}  // namespace Fonctions

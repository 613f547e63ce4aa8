#include "piece_checksums.h"

#include <algorithm>
#include <memory>

#include "messages.h"
#include "piece_workers.h"
#include "worker_threads.h"

namespace Fonctions {

namespace msg = messages;

namespace {

// Bytes read at a time by one worker.
constexpr std::size_t kChunk = std::size_t{256} << 10;

}  // namespace

StepEnding OpenPiece(const PieceFile& piece, io::File& file) {
  std::error_code ec;
  file = io::File::OpenForReading(piece.path, ec);
  if (!file.IsOpen()) {
    if (ec == std::errc::no_such_file_or_directory) {
      return Ending::Failed(msg::kMissingPieceTitle, msg::MissingPiece(piece.name));
    }
    return EndingOfOpen(ec, piece.name,
                        Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name)));
  }
  const std::uint64_t length = file.Length(ec);
  if (ec || length != *piece.length) {
    return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(piece.name)).Because(ec);
  }
  return std::nullopt;
}

std::optional<std::vector<PieceChecksum>> HashPieces(const std::vector<PieceFile>& pieces,
                                                     const std::vector<bool>& wanted, Host& host) {
  std::vector<PieceChecksum> checksums(pieces.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    total += wanted[i] ? *pieces[i].length : 0;
  }
  const PieceWorkers plan{
      .workers = DefaultWorkers(total), .count = pieces.size(), .totalBytes = total};
  std::vector<std::unique_ptr<char[]>> buffers(plan.workers);
  const auto hash = [&](unsigned worker, std::uint64_t n,
                        const PieceChunkDone& chunkDone) -> StepEnding {
    const PieceFile& piece = pieces[n - 1];
    PieceChecksum& checksum = checksums[n - 1];
    if (!wanted[n - 1]) {
      return std::nullopt;
    }
    io::File file;
    if (StepEnding why = OpenPiece(piece, file)) {
      checksum.state = PieceChecksum::State::kUnopened;
      checksum.why = std::move(why);
      return checksum.why->kind ? StepEnding() : checksum.why;  // a stop ends them all
    }
    if (!buffers[worker]) {
      buffers[worker].reset(new char[kChunk]);
    }
    Sha256 sha;
    std::error_code ec;
    for (std::uint64_t at = 0; at < *piece.length;) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, *piece.length - at));
      const std::size_t got = file.ReadAt(buffers[worker].get(), size, at, ec);
      if (ec == std::errc::interrupted) {
        return Ending::Stopped();
      }
      if (ec || got < size) {
        checksum.state = PieceChecksum::State::kUnreadable;
        return std::nullopt;
      }
      sha.Update(buffers[worker].get(), got);
      at += got;
      if (!chunkDone(at)) {
        return Ending::Stopped();
      }
    }
    const std::optional<Sha256Digest> digest = sha.Final();
    checksum.state = digest ? PieceChecksum::State::kDone : PieceChecksum::State::kUnreadable;
    checksum.digest = digest.value_or(Sha256Digest{});
    return std::nullopt;
  };
  const StepEnding ending = WorkOnPieces(
      plan, host, [](unsigned, std::uint64_t) { return StepEnding(); }, hash,
      [](unsigned, const PieceChunkDone&) { return StepEnding(); });
  if (ending || host.StopRequested()) {
    return std::nullopt;
  }
  return checksums;
}

}  // namespace Fonctions

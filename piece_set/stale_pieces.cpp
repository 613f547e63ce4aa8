/*
 * Probes the piece names after a set's count one by one and turns the unbroken run it finds into a
 * single note.
 */
#include "stale_pieces.h"

#include "file_io.h"
#include "messages.h"
#include "naming.h"
#include "piece_header.h"

namespace Fonctions {

std::optional<Ending> StalePiecesNote(const std::string& sFolder, const std::string& sBase,
                                      int count) {
  int last = count;
  // With count 3 and pieces 4, 5 and 7 there, last ends at 5.
  while (last < kMaxPieceCount && io::Exists(PieceName(sFolder, sBase, last + 1))) {
    ++last;
  }
  if (last == count) {
    return std::nullopt;
  }
  return Ending::Done(messages::StalePieces(SplitPath(PieceName(sFolder, sBase, count + 1), true),
                                            SplitPath(PieceName(sFolder, sBase, last), true)));
}

}  // namespace Fonctions

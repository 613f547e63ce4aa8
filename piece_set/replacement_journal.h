// The journal of a replacement: a small hidden file, written and flushed before a command renames
// anything under a final name, that lets the next command in the folder undo a replacement cut
// short by a kill or a power cut.
//
// Text, UTF-8, LF line ends, no CR byte:
//   morcelo-journal 1
//   <final name> TAB <backup name, or nothing> TAB <the new file, or nothing>
//   ...                                     (one line per final name, piece 1 first)
//   fin
// Names are file-name parts in the journal's folder; a backslash, tab, LF or CR in them is
// written \\, \t, \n, \r. The new file is its number, or "length@time" (file_stamp.h) on a volume
// whose numbers do not last. Without its last line a journal is incomplete: the command died while
// writing it, before any rename, and there is nothing to undo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"

namespace Fonctions {

// What stays true of a file across a rename where its number does not: its length and the time
// its data were last written, in nanoseconds since 1970 (UTC).
struct FileStamp {
  std::uint64_t length = 0;
  std::uint64_t lastWrite = 0;
  bool operator==(const FileStamp&) const = default;
};

// One final name of a replacement.
struct ReplacedName {
  std::string final;
  // The hidden name that keeps the earlier file under that name until the new names are
  // durable; empty when the name had no earlier file.
  std::string backup;
  // The number of the file the command puts under the name ("low", or "low:high", in the
  // journal); nothing for a name that the command only removes.
  std::optional<io::FileNumber> newFile;
  // Instead of its number, on a volume that does not keep numbers across renames.
  std::optional<FileStamp> newStamp{};
  bool operator==(const ReplacedName&) const = default;
};

std::string FormatJournal(const std::vector<ReplacedName>& names);

// The names of a complete journal; nothing for a text cut short, or one that is no journal of
// Morcelo's (a name that leaves the folder, a backup name of another kind, a line it cannot
// read).
std::optional<std::vector<ReplacedName>> ParseJournal(std::string_view text);

}  // namespace Fonctions

#include "checksum_list_file.h"

#include <algorithm>

#include "checksum_list.h"
#include "file_io.h"
#include "messages.h"
#include "naming.h"
#include "system_path.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// Longer than any list of 999 pieces whose names are as long as a system allows, each written
// with sha256sum's escapes; a longer file is not a list of this set, and is not read whole.
constexpr std::size_t kLongestList = std::size_t{1} << 20;

}  // namespace

FoundList LookForChecksumList(const std::string& sFolder, const std::string& sBase, bool bWhole) {
  FoundList found;
  found.path = PieceName(sFolder, sBase, 0);
  found.name = SplitPath(found.path, true);
  std::error_code ec;
  io::File file = io::File::OpenForReading(found.path, ec);
  if (!file.IsOpen()) {
    if (ec == std::errc::no_such_file_or_directory) {
      found.state = ListFile::kAbsent;
    } else if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument) {
      found.state = ListFile::kForeign;  // a folder, a FIFO, a device: no list
    } else {
      found.state = ListFile::kUnreadable;
      found.error = ec;
    }
    return found;
  }
  // One byte more than the longest list, so that a longer file shows as such.
  const std::uint64_t length = file.Length(ec);
  const std::size_t wanted =
      bWhole ? static_cast<std::size_t>(std::min<std::uint64_t>(length + 1, kLongestList + 1))
             : kChecksumListMarker.size();
  std::string text(ec ? 0 : wanted, '\0');
  const std::size_t got = ec ? 0 : file.ReadAt(text.data(), text.size(), 0, ec);
  if (ec) {
    found.state = ListFile::kUnreadable;
    found.error = ec;
    return found;
  }
  text.resize(got);
  // On Windows the name may be another file's short name ("PHOT~K4T.000"): that file is not
  // this set's list.
  found.state = IsChecksumList(text) && !io::NamesAnotherFile(found.path) ? ListFile::kMorcelos
                                                                          : ListFile::kForeign;
  found.whole = bWhole && got <= kLongestList;
  if (found.state == ListFile::kMorcelos) {
    found.text = std::move(text);
  }
  return found;
}

StepEnding ReadSetChecksums(const std::string& sFolder, const std::string& sBase,
                            const std::vector<std::string>& pieceNames,
                            std::optional<std::vector<Sha256Digest>>& digests) {
  digests.reset();
  const FoundList found = LookForChecksumList(sFolder, sBase, true);
  switch (found.state) {
    case ListFile::kAbsent:
    case ListFile::kForeign:
      return std::nullopt;
    case ListFile::kUnreadable:
      return Ending::Refused(msg::kUnreadableTitle, msg::Unreadable(found.name));
    case ListFile::kMorcelos:
      break;
  }
  ChecksumListContent content;
  if (found.whole) {
    content = ReadChecksumList(found.text, pieceNames);
  }
  if (content.reading != ChecksumListReading::kThisSet) {
    return Ending::Refused(msg::kChecksumListTitle, msg::ChecksumListOfAnotherSet(found.name));
  }
  digests = std::move(content.digests);
  return std::nullopt;
}

}  // namespace Fonctions

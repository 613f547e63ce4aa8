#include "checksum_list.h"

#include <optional>

#include "escaped_names.h"
#include "naming.h"
#include "piece_header.h"

namespace Fonctions {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// One line "<64 hex>  <name>" (or " *<name>", sha256sum's binary mode), escaped or not.
std::optional<ChecksumEntry> ReadEntry(std::string_view line) {
  const bool escaped = !line.empty() && line.front() == '\\';
  if (escaped) {
    line.remove_prefix(1);
  }
  constexpr std::size_t kHexDigits = 64;
  if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
      (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*')) {
    return std::nullopt;
  }
  ChecksumEntry entry;
  for (std::size_t i = 0; i < entry.digest.size(); ++i) {
    const int high = HexValue(line[2 * i]);
    const int low = HexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    entry.digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  const std::string_view name = line.substr(kHexDigits + 2);
  if (escaped) {
    std::optional<std::string> plain = UnescapedName(name, kChecksumListEscapes);
    if (!plain) {
      return std::nullopt;
    }
    entry.name = std::move(*plain);
  } else {
    entry.name = name;
  }
  return entry;
}

// The entries of a list, or nothing when a line cannot be read. Only a list that begins with the
// marker has lines that are no entries: the marker, and comments as sha256sum skips them.
std::optional<std::vector<ChecksumEntry>> ReadEntries(std::string_view text, bool marked) {
  std::vector<ChecksumEntry> entries;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A list that went through an editor that ends lines with CR LF still reads.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (marked && (first || line.starts_with('#'))) {
      first = false;
      continue;
    }
    std::optional<ChecksumEntry> entry = ReadEntry(line);
    if (!entry) {
      return std::nullopt;
    }
    entries.push_back(std::move(*entry));
  }
  return entries;
}

bool Marked(std::string_view text) {
  return text.starts_with(kChecksumListMarker);
}

// Whether the entries name sBase.001, sBase.002, ... in order, one for each.
bool NamePiecesInOrder(const std::vector<ChecksumEntry>& entries, std::string_view sBase) {
  if (entries.size() > static_cast<std::size_t>(kMaxPieceCount)) {
    return false;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != PieceName("", sBase, static_cast<int>(i + 1))) {
      return false;
    }
  }
  return true;
}

// An unmarked text is a list only when it is nothing but the entries of a set of this base.
bool IsUnmarkedList(const std::optional<std::vector<ChecksumEntry>>& entries,
                    std::string_view sBase) {
  return entries && !entries->empty() && NamePiecesInOrder(*entries, sBase);
}

}  // namespace

std::string FormatChecksumList(const std::vector<ChecksumEntry>& entries) {
  std::string list;
  for (const ChecksumEntry& entry : entries) {
    // sha256sum's own escapes, so that its -c reads every name back; a line with any begins
    // with a backslash.
    const std::string name = EscapedName(entry.name, kChecksumListEscapes);
    if (name.size() != entry.name.size()) {
      list += '\\';
    }
    list += HexOf(entry.digest);
    list += "  ";
    list += name;
    list += '\n';
  }
  return list;
}

bool IsChecksumList(std::string_view text, std::string_view sBase) {
  return Marked(text) || IsUnmarkedList(ReadEntries(text, false), sBase);
}

ChecksumListContent ReadChecksumList(std::string_view text, std::string_view sBase,
                                     std::size_t pieceCount) {
  ChecksumListContent content;
  const bool marked = Marked(text);
  const std::optional<std::vector<ChecksumEntry>> entries = ReadEntries(text, marked);
  if (!marked && !IsUnmarkedList(entries, sBase)) {
    return content;
  }
  content.reading = ChecksumListReading::kNotThisSet;
  if (!entries || entries->size() != pieceCount || !NamePiecesInOrder(*entries, sBase)) {
    return content;
  }
  for (const ChecksumEntry& entry : *entries) {
    content.digests.push_back(entry.digest);
  }
  content.reading = ChecksumListReading::kThisSet;
  return content;
}

}  // namespace Fonctions

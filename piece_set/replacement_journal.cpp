/*
 * Turns a list of replaced names into the journal's text and back. Writing goes straight from the
 * fields to text; reading cuts the text into lines, checks the first and the last, and parses
 * those between one by one. A single bad line rejects the whole journal, so a caller gets the full
 * list or nothing. Both directions share the marker lines, the escapes and the field layout, and
 * must change together.
 */
#include "replacement_journal.h"

#include <algorithm>
#include <charconv>

#include "escaped_names.h"
#include "file_io.h"
#include "naming.h"

namespace Fonctions {

namespace {

constexpr std::string_view kFirstLine = "morcelo-journal 1";
constexpr std::string_view kLastLine = "fin";

// A name that stays in the folder: no separator of the system's, and neither "." nor "..".
bool IsNameInFolder(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(kSeparators) == std::string_view::npos;
}

// Decimal digits alone, within 64 bits.
std::optional<std::uint64_t> NumberOf(std::string_view digits) {
  std::uint64_t number = 0;
  const char* const last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, number);
  // from_chars stops at the first non-digit without an error, so "12x" is caught only because end
  // falls short of last.
  if (digits.empty() || error != std::errc() || end != last) {
    return std::nullopt;
  }
  return number;
}

// Needs exactly two raw tabs; a tab inside the final name is written escaped, so it cannot be
// taken for a separator.
std::optional<ReplacedName> LineOf(std::string_view line) {
  const std::size_t firstTab = line.find('\t');
  const std::size_t secondTab =
      firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
  if (secondTab == std::string_view::npos ||
      line.find('\t', secondTab + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<std::string> final = UnescapedName(line.substr(0, firstTab), kJournalEscapes);
  const std::string_view backup = line.substr(firstTab + 1, secondTab - firstTab - 1);
  const std::string_view newFile = line.substr(secondTab + 1);
  // The final name is checked after unescaping, since an escape could otherwise hide what the
  // recovery appends to the folder's path.
  if (!final || !IsNameInFolder(*final) ||
      (!backup.empty() && io::HiddenKindOf(backup) != io::HiddenKind::kBackup)) {
    return std::nullopt;
  }
  ReplacedName name{std::move(*final), std::string(backup), std::nullopt};
  const std::size_t at = newFile.find('@');
  // An '@' marks a stamp: "4096@17" gives length 4096 and lastWrite 17, and newFile stays empty.
  if (at != std::string_view::npos) {
    const std::optional<std::uint64_t> length = NumberOf(newFile.substr(0, at));
    const std::optional<std::uint64_t> lastWrite = NumberOf(newFile.substr(at + 1));
    if (!length || !lastWrite) {
      return std::nullopt;
    }
    name.newStamp = FileStamp{*length, *lastWrite};
  } else if (!newFile.empty()) {
    const std::size_t colon = newFile.find(':');
    // Without a colon substr takes the whole field: "7" gives low 7 and high 0, "7:2" gives high
    // 2, and "7:" is refused.
    const std::optional<std::uint64_t> low = NumberOf(newFile.substr(0, colon));
    const std::optional<std::uint64_t> high = colon == std::string_view::npos
                                                  ? std::optional<std::uint64_t>(0)
                                                  : NumberOf(newFile.substr(colon + 1));
    if (!low || !high) {
      return std::nullopt;
    }
    name.newFile = io::FileNumber{*low, *high};
  }
  return name;
}

}  // namespace

std::string FormatJournal(const std::vector<ReplacedName>& names) {
  std::string text(kFirstLine);
  text += '\n';
  for (const ReplacedName& name : names) {
    text += EscapedName(name.final, kJournalEscapes);
    text += '\t';
    text += name.backup;
    text += '\t';
    // The stamp wins when both are set; with neither, the field stays empty but its tab is still
    // there.
    if (name.newStamp) {
      text +=
          std::to_string(name.newStamp->length) + '@' + std::to_string(name.newStamp->lastWrite);
    } else if (name.newFile) {
      text += std::to_string(name.newFile->low);
      if (name.newFile->high != 0) {
        text += ':' + std::to_string(name.newFile->high);
      }
    }
    text += '\n';
  }
  text += kLastLine;
  text += '\n';
  return text;
}

std::optional<std::vector<ReplacedName>> ParseJournal(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      return std::nullopt;  // a last line without its end: cut short
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // The two marker lines alone are a complete journal and give an empty list, not nullopt.
  if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine) {
    return std::nullopt;
  }
  std::vector<ReplacedName> names;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::optional<ReplacedName> name = LineOf(lines[i]);
    if (!name) {
      return std::nullopt;
    }
    names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace Fonctions

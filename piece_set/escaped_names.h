// File names on one line of a text: a backslash, and each control character the text chooses
// among tab, LF and CR, written as a backslash and a letter (\\, \t, \n, \r), as sha256sum
// writes them, so that no name breaks its line or the fields on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Fonctions {

// Which of tab, LF and CR a text writes escaped, besides the backslash. The checksum list leaves
// a tab raw, as sha256sum does; the journal, whose fields a tab parts, escapes it too.
inline constexpr std::string_view kChecksumListEscapes = "\n\r";
inline constexpr std::string_view kJournalEscapes = "\t\n\r";

std::string EscapedName(std::string_view name, std::string_view escapes);
// The name back; nothing for a backslash that begins none of the text's escapes.
std::optional<std::string> UnescapedName(std::string_view text, std::string_view escapes);

}  // namespace Fonctions

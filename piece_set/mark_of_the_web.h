// The mark of the web: the Zone.Identifier stream that browsers and mail programs give a file
// they download on Windows, by which SmartScreen and Protected View treat it with care. Files
// made from a marked file's data keep its mark. Elsewhere no file has one.
#pragma once

#include <optional>
#include <string>

namespace Fonctions::io {

// The mark of the file at sPath; nothing when it has none, or where its volume keeps no named
// streams (FAT, exFAT, some shares; Wine's drives).
std::optional<std::string> MarkOfTheWeb(const std::string& sPath);
// Gives the file at sPath that mark; false where its volume keeps no named streams or the
// system refused.
bool GiveMarkOfTheWeb(const std::string& sPath, const std::string& sMark);

#ifndef _WIN32
inline std::optional<std::string> MarkOfTheWeb(const std::string&) {
  return std::nullopt;
}
inline bool GiveMarkOfTheWeb(const std::string&, const std::string&) {
  return false;
}
#endif

}  // namespace Fonctions::io

/*
 * Splits paths and file names and builds piece and copy names from the parts. It works on text
 * alone and never looks at the disk. CutName counts characters, not bytes, so a cut never lands
 * inside a multi-byte character.
 */
#include "naming.h"

#include <vector>

#include "utf8.h"

namespace Fonctions {

namespace {

// Byte offsets at which the characters of s begin.
std::vector<std::size_t> CharacterStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); i += utf8::DecodeAt(s, i).length) {
    starts.push_back(i);
  }
  return starts;
}

}  // namespace

// The separator stays with the folder part: "a/b.001" cut at '/' gives "a/" and "b.001", which
// join back into the path.
std::string SplitPath(std::string_view sPath, bool bNamePart, std::string_view sSeparators) {
  const std::size_t last = sPath.find_last_of(sSeparators);
  const std::size_t cut = last == std::string_view::npos ? 0 : last + 1;
  return std::string(bNamePart ? sPath.substr(cut) : sPath.substr(0, cut));
}

std::optional<NameParts> CutName(std::string_view sFileName) {
  const std::vector<std::size_t> starts = CharacterStarts(sFileName);
  if (starts.size() < 4) {
    return std::nullopt;
  }
  // The fourth character from the end is dropped, whatever it is: "archive.001" gives "archive"
  // and "001", and ".001" gives an empty base.
  const std::size_t baseEnd = starts[starts.size() - 4];
  const std::size_t fieldStart = starts[starts.size() - 3];
  return NameParts{std::string(sFileName.substr(0, baseEnd)),
                   std::string(sFileName.substr(fieldStart))};
}

std::string PieceSuffix(int iNumber) {
  std::string digits = std::to_string(iNumber);
  // Three digits are a minimum, not a limit: 7 gives ".007" and 1000 gives ".1000".
  if (digits.size() < 3) {
    digits.insert(0, 3 - digits.size(), '0');
  }
  return "." + digits;
}

std::string PieceName(std::string_view sFolder, std::string_view sBase, int iNumber) {
  std::string name(sFolder);
  name += sBase;
  name += PieceSuffix(iNumber);
  return name;
}

std::optional<std::string> OutputName(std::string_view sPath, std::string_view sExtensionText,
                                      std::string_view sSeparators) {
  // Only the base is kept from the old name: "a/photo.jpg" with "png" becomes "a/photo_Copie.png".
  const std::optional<NameParts> parts = CutName(SplitPath(sPath, true, sSeparators));
  if (!parts) {
    return std::nullopt;
  }
  std::string name = SplitPath(sPath, false, sSeparators);
  name += parts->base;
  name += "_Copie.";
  name += sExtensionText;
  return name;
}

}  // namespace Fonctions

// Names of a piece set: how a path is cut, how pieces and the joined copy are named.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Fonctions {

// The separator the system writes, and every character it reads as one: Windows takes '/' as
// well as '\\' ("Z:/data/b.bin").
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline constexpr std::string_view kSeparators = "\\/";
#else
inline constexpr char kSeparator = '/';
inline constexpr std::string_view kSeparators = "/";
#endif

// The file-name part (bNamePart true) or the folder part with its trailing separator (false),
// cut at the last of the separators.
std::string SplitPath(std::string_view sPath, bool bNamePart,
                      std::string_view sSeparators = kSeparators);

struct NameParts {
  std::string base;            // the name less its last four characters
  std::string extensionField;  // its last three characters
};

// Base name and extension field of a file-name part; nothing when it has fewer than four
// characters.
std::optional<NameParts> CutName(std::string_view sFileName);

// ".001" to ".999": a dot and the number filled with zeros to three digits.
std::string PieceSuffix(int iNumber);

// Folder part, base name and piece suffix, joined as they stand.
std::string PieceName(std::string_view sFolder, std::string_view sBase, int iNumber);

// Whether a file name can be piece 1 of a set as a join is started on it: it ends in "001". The
// window and the command line refuse any other name before they call the join.
inline bool NamesPieceOne(std::string_view sFileName) {
  return sFileName.ends_with("001");
}

// Where a join given sPath writes: its folder, its base name, "_Copie." and the extension text.
// Nothing when the file-name part of sPath is too short to have a base name.
std::optional<std::string> OutputName(std::string_view sPath, std::string_view sExtensionText,
                                      std::string_view sSeparators = kSeparators);

}  // namespace Fonctions

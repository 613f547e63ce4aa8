/*
 * Turns the path a command was given into its full form and cuts from it the name, folder and
 * parts that later names are built on. Both entry points fill path and name first, then check
 * them; an empty StepEnding means the command may go on. After a refusal, folder and parts are not
 * set.
 */
#include "named_file.h"

#include <optional>
#include <utility>

#include "file_io.h"
#include "messages.h"
#include "system_path.h"

namespace Fonctions {

namespace {

void NameOnly(const std::string& sPath, NamedFile& file) {
  file.path = io::FullLongPath(sPath);
  file.name = SplitPath(file.path, true);
}

StepEnding CutTheName(NamedFile& file) {
  if (!io::SystemTakesName(file.path)) {
    return Ending::Refused(messages::kBadNameTitle, messages::BadName(file.name));
  }
  std::optional<NameParts> parts = CutName(file.name);
  if (!parts) {
    return Ending::Refused(messages::kShortNameTitle, messages::kShortName);
  }
  file.parts = std::move(*parts);
  file.folder = SplitPath(file.path, false);
  return std::nullopt;
}

}  // namespace

StepEnding NameTheFile(const std::string& sPath, NamedFile& file) {
  NameOnly(sPath, file);
  return CutTheName(file);
}

StepEnding NameThePieceOne(const std::string& sPath, NamedFile& file) {
  NameOnly(sPath, file);
  // Checked before the cut, so a wrong piece is reported ahead of a bad or short name.
  if (!NamesPieceOne(file.name)) {
    return Ending::Refused(messages::kWrongFileTitle, messages::kWrongFile);
  }
  return CutTheName(file);
}

std::string OutputFolder(const NamedFile& file, const std::string& sFolder) {
  if (sFolder.empty()) {
    return file.folder;
  }
  std::string folder = io::FullLongPath(sFolder);
  if (kSeparators.find(folder.back()) == std::string_view::npos) {
    folder += kSeparator;
  }
  return folder;
}

bool SameFolder(const std::string& sFolder, const std::string& sOther) {
  // An empty folder part means the current directory.
  const auto identity = [](const std::string& folder) {
    return io::IdentityOf(folder.empty() ? "." : folder);
  };
  const std::optional<io::FileIdentity> one = identity(sFolder);
  // Spellings are compared only when the first folder has no identity; if just the second has
  // none, the answer is false.
  return one ? one == identity(sOther) : sFolder == sOther;
}

}  // namespace Fonctions

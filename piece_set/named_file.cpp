#include "named_file.h"

#include <optional>
#include <utility>

#include "messages.h"
#include "system_path.h"

namespace Fonctions {

namespace {

void NameOnly(const std::string& sPath, NamedFile& file) {
  file.path = io::FullLongPath(sPath);
  file.name = SplitPath(file.path, true);
}

StepEnding CutTheName(NamedFile& file) {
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
  if (!NamesPieceOne(file.name)) {
    return Ending::Refused(messages::kWrongFileTitle, messages::kWrongFile);
  }
  return CutTheName(file);
}

}  // namespace Fonctions

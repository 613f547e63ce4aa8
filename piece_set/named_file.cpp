#include "named_file.h"

#include <optional>
#include <utility>

#include "messages.h"
#include "system_path.h"

namespace Fonctions {

StepEnding NameTheFile(const std::string& sPath, NamedFile& file) {
  file.path = io::FullLongPath(sPath);
  file.name = SplitPath(file.path, true);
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

}  // namespace Fonctions

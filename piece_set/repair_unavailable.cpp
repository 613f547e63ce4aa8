// The repair where the build has no recovery files: a refusal that says so.
#include "command_ending.h"
#include "fonctions.h"
#include "messages.h"

namespace Fonctions {

void RepairPieces(const std::string& sPath, Host& host) {
  (void)sPath;
  Tell(host, Ending::Refused(messages::kRecoveryFilesTitle, messages::kNoRecoveryFilesHere));
}

}  // namespace Fonctions

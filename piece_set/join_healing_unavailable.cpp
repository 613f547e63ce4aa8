// A build without recovery files sees none beside a set: every join goes on as usual.
#include "join_healing.h"

namespace Fonctions {

std::optional<std::vector<Ending>> JoinWithRecovery(const CopyOfSet& copy, Host& host) {
  (void)copy, (void)host;
  return std::nullopt;
}

}  // namespace Fonctions

// The system's reason for a failure, in a few French words, as the command line adds it after a
// message: "impossible d'écrire le fichier film.001 : support en lecture seule".
#pragma once

#include <string>
#include <system_error>

namespace morcelo_cli {

// The reason for the cases users meet (no such file, a folder, access refused, a read-only
// medium, a full disk, an input/output error, a name too long, too many links), from POSIX and
// Windows error codes alike; for any other code, the system's own text.
std::string SystemReason(const std::error_code& cause);

}  // namespace morcelo_cli

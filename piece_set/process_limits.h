// The limits the system sets on this process, as far as the engine has to plan around them.
#pragma once

#include <cstdint>
#include <optional>

namespace Fonctions::io {

// How many files the process may hold open at once (ulimit -n); nothing when the system sets no
// such limit, or none that counts files (Windows).
std::optional<std::uint64_t> OpenFileLimit();

// The length past which the process may not write a file (ulimit -f); nothing when unlimited.
std::optional<std::uint64_t> FileSizeLimit();

}  // namespace Fonctions::io

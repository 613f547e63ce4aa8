// The limits the system sets on this process, as far as the engine has to plan around them.
#pragma once

#include <cstdint>
#include <optional>

namespace Fonctions::io {

// How many files the process may hold open at once (ulimit -n); nothing when the system sets no
// such limit, or none that counts files (Windows).
std::optional<std::uint64_t> OpenFileLimit();

}  // namespace Fonctions::io

// The limits the system sets on this process, as far as the engine has to plan around them.
#pragma once

#include <cstdint>
#include <optional>

namespace Fonctions::io {

// How many files the process may hold open at once (ulimit -n); nothing when the system sets no
// such limit, or none that counts files (Windows).
std::optional<std::uint64_t> OpenFileLimit();

// Raises the number of files the process may hold open (its soft limit, which a process may
// raise up to its hard limit) to `files` or as near as the hard limit allows; returns the limit
// before, to be put back with RestoreOpenFileLimit(), or nothing when it could not be raised.
std::optional<std::uint64_t> RaiseOpenFileLimit(std::uint64_t files);
void RestoreOpenFileLimit(std::uint64_t files);

// The length past which the process may not write a file (ulimit -f); nothing when unlimited.
std::optional<std::uint64_t> FileSizeLimit();

}  // namespace Fonctions::io

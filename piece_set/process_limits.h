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

// Makes the process's table of open files, where the system keeps one that grows, hold `files`
// at once, in one step and before the files are opened: a table that grows while other threads
// run waits for all of them each time (about 25 ms here), and opening a thousand files one by
// one grows it five times. Within the limit above; nothing changes where it cannot.
void MakeRoomForOpenFiles(std::uint64_t files);

// The length past which the process may not write a file (ulimit -f); nothing when unlimited.
std::optional<std::uint64_t> FileSizeLimit();

}  // namespace Fonctions::io

/*
 * Reads and changes this process's resource limits with getrlimit and setrlimit; on Windows the
 * queries return nothing and the other calls do nothing. An empty result stands for an unlimited
 * value as well as a failed query. MakeRoomForOpenFiles caps its request at the current soft
 * limit, so RaiseOpenFileLimit has to run first for a larger table.
 */
#include "process_limits.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <limits>

namespace Fonctions::io {

#ifndef _WIN32
namespace {

std::optional<std::uint64_t> SoftLimit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace
#endif

std::optional<std::uint64_t> OpenFileLimit() {
#ifdef _WIN32
  return std::nullopt;  // handles are limited only by memory
#else
  return SoftLimit(RLIMIT_NOFILE);
#endif
}

std::optional<std::uint64_t> RaiseOpenFileLimit(std::uint64_t files) {
#ifdef _WIN32
  (void)files;
  return std::nullopt;
#else
  rlimit limit{};
  // Nothing is also returned when the limit already suffices, leaving nothing to restore. With
  // soft 1024 and hard 4096, asking for 500 changes nothing, while 10000 sets 4096 and returns
  // 1024.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= limit.rlim_max || files <= limit.rlim_cur) {
    return std::nullopt;
  }
  const std::uint64_t before = limit.rlim_cur;
  limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(files), limit.rlim_max);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::nullopt;
  }
  return before;
#endif
}

void RestoreOpenFileLimit(std::uint64_t files) {
#ifdef _WIN32
  (void)files;
#else
  rlimit limit{};
  // Read first because setrlimit sets both limits: the hard one must go back unchanged.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(files);
    ::setrlimit(RLIMIT_NOFILE, &limit);  // lowering is always allowed
  }
#endif
}

void MakeRoomForOpenFiles(std::uint64_t files) {
#ifdef _WIN32
  (void)files;  // handles live in no table of the process's that grows
#else
  const std::optional<std::uint64_t> limit = OpenFileLimit();
  const std::uint64_t fit = limit ? std::min(files, *limit) : files;
  if (fit <= 1) {
    return;
  }
  // Descriptors count from 0, so room for 1000 files means reaching number 999; F_DUPFD_CLOEXEC
  // refuses a number at or above the soft limit.
  const auto highest = static_cast<int>(std::min<std::uint64_t>(
      fit - 1, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
  // The table grows to hold the lowest free number at or above `highest`; any descriptor will
  // do to ask for it.
#ifdef O_PATH
  const int any = ::open("/", O_PATH | O_CLOEXEC);
#else
  const int any = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (any < 0) {
    return;
  }
  const int last = ::fcntl(any, F_DUPFD_CLOEXEC, highest);
  if (last >= 0) {
    ::close(last);
  }
  ::close(any);
#endif
}

std::optional<std::uint64_t> FileSizeLimit() {
#ifdef _WIN32
  return std::nullopt;
#else
  return SoftLimit(RLIMIT_FSIZE);
#endif
}

}  // namespace Fonctions::io

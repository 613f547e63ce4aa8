#include "process_limits.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>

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
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(files);
    ::setrlimit(RLIMIT_NOFILE, &limit);  // lowering is always allowed
  }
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

#include "process_limits.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace Fonctions::io {

std::optional<std::uint64_t> OpenFileLimit() {
#ifdef _WIN32
  return std::nullopt;  // handles are limited only by memory
#else
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
#endif
}

std::optional<std::uint64_t> FileSizeLimit() {
#ifdef _WIN32
  return std::nullopt;
#else
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
#endif
}

}  // namespace Fonctions::io

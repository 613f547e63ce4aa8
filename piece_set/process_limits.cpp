#include "process_limits.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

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

std::optional<std::uint64_t> FileSizeLimit() {
#ifdef _WIN32
  return std::nullopt;
#else
  return SoftLimit(RLIMIT_FSIZE);
#endif
}

}  // namespace Fonctions::io

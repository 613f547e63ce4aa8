// Mappings on Windows; mapped_file_posix.cpp is its twin. A mapping object keeps its file open
// for the workers after the copy has closed its own handle.
#include "windows_api.h"

#include <algorithm>

#include "mapped_file.h"

namespace Fonctions::io {

namespace {

// Views begin on a multiple of this (64 KiB).
std::uint64_t Granularity() {
  static const std::uint64_t granularity = [] {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return std::uint64_t{info.dwAllocationGranularity};
  }();
  return granularity;
}

}  // namespace

MappedFile MappedFile::Of(const File& file, std::error_code& ec) {
  MappedFile mapped;
  // The whole file, as long as it is now; an empty file cannot be mapped and has nothing to hash.
  mapped.handle_ =
      SystemHandle(::CreateFileMappingW(file.handle_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  ec = mapped.handle_.IsOpen()
           ? std::error_code()
           : std::error_code(static_cast<int>(::GetLastError()), std::system_category());
  return mapped;
}

bool MappedFile::IsOpen() const {
  return handle_.IsOpen();
}

bool MappedFile::HashRange(Sha256& sha, std::uint64_t offset, std::uint64_t length,
                           std::size_t windowSize, const std::atomic<bool>* stop,
                           std::error_code& ec) const {
  const std::uint64_t granularity = Granularity();
  const std::uint64_t window = std::max<std::uint64_t>(windowSize / granularity, 1) * granularity;
  std::uint64_t at = offset;
  const std::uint64_t end = offset + length;
  ec.clear();
  while (at < end) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      return false;
    }
    const std::uint64_t mapFrom = at - at % granularity;
    const std::uint64_t mapTo = std::min(mapFrom + window, end);
    const void* view =
        ::MapViewOfFile(handle_.get(), FILE_MAP_READ, static_cast<DWORD>(mapFrom >> 32),
                        static_cast<DWORD>(mapFrom), static_cast<SIZE_T>(mapTo - mapFrom));
    if (view == nullptr) {
      ec = {static_cast<int>(::GetLastError()), std::system_category()};
      return false;
    }
    sha.Update(static_cast<const char*>(view) + (at - mapFrom),
               static_cast<std::size_t>(mapTo - at));
    ::UnmapViewOfFile(view);
    at = mapTo;
  }
  return true;
}

}  // namespace Fonctions::io

// Mappings on POSIX systems; mapped_file_windows.cpp is its twin.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>

#include "mapped_file.h"

namespace Fonctions::io {

namespace {

// Touching a mapped page that the file no longer holds (it was cut short after it was mapped) or
// that the device cannot read raises SIGBUS instead of failing a call. While a worker hashes
// mapped bytes, the signal brings it back here and the range counts as unreadable; elsewhere the
// signal keeps the meaning it had before.
thread_local sigjmp_buf* tBusErrorLanding = nullptr;
struct sigaction gPreviousBusError {};

void OnBusError(int signal, siginfo_t*, void*) {
  if (tBusErrorLanding != nullptr) {
    siglongjmp(*tBusErrorLanding, 1);
  }
  // Not ours: the previous disposition takes the fault when the instruction runs again.
  ::sigaction(signal, &gPreviousBusError, nullptr);
}

void CatchBusErrors() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;  // NODEFER: the landing needs no mask restored
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gPreviousBusError);
  });
}

// No object with a destructor lives between the landing and the bytes it guards.
bool UpdateGuarded(Sha256& sha, const char* bytes, std::size_t size) {
  sigjmp_buf landing;
  if (sigsetjmp(landing, 0) != 0) {
    tBusErrorLanding = nullptr;
    return false;
  }
  tBusErrorLanding = &landing;
  sha.Update(bytes, size);
  tBusErrorLanding = nullptr;
  return true;
}

std::uint64_t PageSize() {
  static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

MappedFile MappedFile::Of(const File& file, std::error_code& ec) {
  MappedFile mapped;
  mapped.handle_ = SystemHandle(::fcntl(file.handle_.get(), F_DUPFD_CLOEXEC, 0));
  ec =
      mapped.handle_.IsOpen() ? std::error_code() : std::error_code(errno, std::generic_category());
  return mapped;
}

bool MappedFile::IsOpen() const {
  return handle_.IsOpen();
}

bool MappedFile::HashRange(Sha256& sha, std::uint64_t offset, std::uint64_t length,
                           std::size_t windowSize, const std::atomic<bool>* stop,
                           std::error_code& ec) const {
  CatchBusErrors();
  const std::uint64_t page = PageSize();
  const std::uint64_t window = std::max<std::uint64_t>(windowSize / page, 1) * page;
  std::uint64_t at = offset;
  const std::uint64_t end = offset + length;
  ec.clear();
  while (at < end) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      return false;
    }
    const std::uint64_t mapFrom = at - at % page;
    const std::uint64_t mapTo = std::min(mapFrom + window, end);
    const auto mapLength = static_cast<std::size_t>(mapTo - mapFrom);
    // Populated in one call: the pages are in the page cache after the copy, and faulting them
    // in one by one costs more than hashing them.
    void* view = ::mmap(nullptr, mapLength, PROT_READ, MAP_SHARED | MAP_POPULATE, handle_.get(),
                        static_cast<off_t>(mapFrom));
    if (view == MAP_FAILED) {
      ec = {errno, std::generic_category()};
      return false;
    }
    const bool read = UpdateGuarded(sha, static_cast<const char*>(view) + (at - mapFrom),
                                    static_cast<std::size_t>(mapTo - at));
    ::munmap(view, mapLength);
    if (!read) {
      ec = std::make_error_code(std::errc::io_error);
      return false;
    }
    at = mapTo;
  }
  return true;
}

}  // namespace Fonctions::io

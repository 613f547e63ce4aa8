/*
 * Mounts a FUSE file system and carries its requests and replies over one device descriptor. Serve
 * starts a thread whose loop waits, calls Woken and passes a request, if one came, to Answer. A
 * reply may be sent later, as Reply needs only the request's unique number. The server is held by
 * reference and must outlive that thread, which the destructor stops through a pipe.
 */
#include "fuse_connection.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace morcelo_test {

// A step that fails returns early with mounted_ still false; the destructor then cleans up only
// what was made.
FuseConnection::FuseConnection(const std::string& prefix) {
  std::string folder = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    return;
  }
  folder_ = folder;
  device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    return;
  }
  const std::string options =
      "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
  mounted_ =
      ::mount(prefix.c_str(), folder_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

FuseConnection::~FuseConnection() {
  if (thread_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
    // Joined before the descriptors are closed, because Run still polls and reads them.
    thread_.join();
  }
  if (mounted_) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // Closing the device ends the connection: a request still waiting fails at once.
  for (const int fd : {device_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  if (!folder_.empty()) {
    ::rmdir(folder_.c_str());
  }
}

void FuseConnection::Serve(FuseServer& server) {
  if (mounted_) {
    thread_ = std::thread([this, &server] { Run(server); });
  }
}

void FuseConnection::Run(FuseServer& server) {
  std::vector<char> request(kLargestWrite + 64 * 1024);
  for (;;) {
    pollfd ready[2] = {{device_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    const int polled = ::poll(ready, 2, server.WaitMs());
    // Called before the result is looked at, so that a wait that merely timed out also lets the
    // server send what is due.
    server.Woken();
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled < 0 || ready[1].revents != 0) {
      return;
    }
    if (ready[0].revents == 0) {
      continue;
    }
    const ssize_t got = ::read(device_, request.data(), request.size());
    if (got < 0) {
      // These concern one read only, such as a request withdrawn before it was read.
      if (errno == EINTR || errno == EAGAIN || errno == ENOENT) {
        continue;
      }
      return;  // ENODEV: unmounted
    }
    server.Answer(request.data(), static_cast<std::size_t>(got));
  }
}

void FuseConnection::Reply(std::uint64_t unique, int error, const void* data, std::size_t size) {
  // Header and data go out in a single write, which the device takes as one whole reply.
  std::vector<char> reply(sizeof(fuse_out_header) + size);
  fuse_out_header header{};
  header.len = static_cast<std::uint32_t>(reply.size());
  // The kernel expects errors negated: ENOENT (2) is sent as -2.
  header.error = error == 0 ? 0 : -error;
  header.unique = unique;
  std::memcpy(reply.data(), &header, sizeof header);
  if (size > 0) {
    std::memcpy(reply.data() + sizeof header, data, size);
  }
  // A reply to a request the kernel has already given up fails with ENOENT; nothing to do then.
  [[maybe_unused]] const ssize_t written = ::write(device_, reply.data(), reply.size());
}

}  // namespace morcelo_test

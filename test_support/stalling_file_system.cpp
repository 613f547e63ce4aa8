#include "stalling_file_system.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace morcelo_test {

namespace {

constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
constexpr std::uint64_t kFile = 2;
constexpr std::uint32_t kLargestWrite = 128 * 1024;

fuse_attr AttributesOf(std::uint64_t node, std::uint64_t length) {
  fuse_attr attr{};
  attr.ino = node;
  attr.mode = node == kRoot ? S_IFDIR | 0755 : S_IFREG | 0644;
  attr.nlink = node == kRoot ? 2 : 1;
  attr.size = node == kRoot ? 0 : length;
  attr.blocks = (attr.size + 511) / 512;
  attr.blksize = 4096;
  return attr;
}

}  // namespace

StallingFileSystem::StallingFileSystem(std::uint64_t length, std::uint64_t answered,
                                       Flushes flushes)
    : length_(length), answered_(answered), flushes_(flushes) {
  char folder[] = "/tmp/morcelo-fuse-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    return;
  }
  folder_ = folder;
  device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    return;
  }
  const std::string options =
      "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
  if (::mount("morcelo-test", folder_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) !=
      0) {
    return;
  }
  mounted_ = true;
  server_ = std::thread([this] { Serve(); });
}

StallingFileSystem::~StallingFileSystem() {
  if (server_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
    server_.join();
  }
  if (mounted_) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // Closing the device ends the connection: a read still waiting fails at once.
  for (const int fd : {device_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  if (!folder_.empty()) {
    ::rmdir(folder_.c_str());
  }
}

void StallingFileSystem::Serve() {
  std::vector<char> request(kLargestWrite + 64 * 1024);
  for (;;) {
    pollfd ready[2] = {{device_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (ready[1].revents != 0) {
      return;
    }
    const ssize_t got = ::read(device_, request.data(), request.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ENOENT) {
        continue;
      }
      return;  // ENODEV: unmounted
    }
    Answer(request.data(), static_cast<std::size_t>(got));
  }
}

void StallingFileSystem::Reply(std::uint64_t unique, int error, const void* data,
                               std::size_t size) {
  std::vector<char> reply(sizeof(fuse_out_header) + size);
  fuse_out_header header{};
  header.len = static_cast<std::uint32_t>(reply.size());
  header.error = error == 0 ? 0 : -error;
  header.unique = unique;
  std::memcpy(reply.data(), &header, sizeof header);
  if (size > 0) {
    std::memcpy(reply.data() + sizeof header, data, size);
  }
  // A reply to a request the kernel has already given up fails with ENOENT; nothing to do then.
  [[maybe_unused]] const ssize_t written = ::write(device_, reply.data(), reply.size());
}

void StallingFileSystem::Answer(const void* bytes, std::size_t size) {
  fuse_in_header in{};
  if (size < sizeof in) {
    return;
  }
  std::memcpy(&in, bytes, sizeof in);
  const char* body = static_cast<const char*>(bytes) + sizeof in;
  switch (in.opcode) {
    case FUSE_INIT: {
      fuse_init_in init{};
      std::memcpy(&init, body, std::min(size - sizeof in, sizeof init));
      fuse_init_out out{};
      out.major = FUSE_KERNEL_VERSION;
      out.minor = FUSE_KERNEL_MINOR_VERSION;
      out.max_readahead = init.max_readahead;
      out.max_background = 16;
      out.congestion_threshold = 12;
      out.max_write = kLargestWrite;
      out.time_gran = 1;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_LOOKUP: {
      if (in.nodeid != kRoot || std::strcmp(body, "slow.bin") != 0) {
        return Reply(in.unique, ENOENT, nullptr, 0);
      }
      fuse_entry_out out{};
      out.nodeid = kFile;
      out.generation = 1;
      out.attr = AttributesOf(kFile, length_);
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_GETATTR: {
      fuse_attr_out out{};
      out.attr = AttributesOf(in.nodeid, length_);
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
      fuse_open_out out{};
      out.fh = 1;
      // Every read reaches this server, none is answered from the page cache.
      out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_READ: {
      fuse_read_in read{};
      std::memcpy(&read, body, sizeof read);
      if (read.offset + read.size > answered_) {
        waiting_.push_back(in.unique);
        ++stalled_;
        return;
      }
      const std::uint64_t end = std::min<std::uint64_t>(read.offset + read.size, length_);
      const std::vector<char> zeros(end > read.offset ? end - read.offset : 0);
      return Reply(in.unique, 0, zeros.data(), zeros.size());
    }
    case FUSE_INTERRUPT: {
      fuse_interrupt_in interrupt{};
      std::memcpy(&interrupt, body, sizeof interrupt);
      const auto found = std::find(waiting_.begin(), waiting_.end(), interrupt.unique);
      if (found != waiting_.end()) {
        waiting_.erase(found);
        --stalled_;
        ++interrupted_;
        Reply(interrupt.unique, EINTR, nullptr, 0);
      }
      return;  // an interruption itself gets no answer
    }
    case FUSE_READDIR:
      return Reply(in.unique, 0, nullptr, 0);  // an empty listing
    case FUSE_STATFS: {
      fuse_statfs_out out{};
      out.st.bsize = 4096;
      out.st.frsize = 4096;
      out.st.namelen = 255;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_FSYNC:
      if (flushes_ == Flushes::kStalled) {
        ++stalledFlushes_;  // answered by nobody: closing the device fails it
        return;
      }
      return Reply(in.unique, flushes_ == Flushes::kFailing ? EIO : 0, nullptr, 0);
    case FUSE_FLUSH:
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
      return Reply(in.unique, 0, nullptr, 0);
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
      return;  // never answered
    default:
      return Reply(in.unique, ENOSYS, nullptr, 0);
  }
}

}  // namespace morcelo_test

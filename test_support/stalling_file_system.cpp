/*
 * Answers the kernel's FUSE requests for a root folder holding one file of zeros. Each request
 * comes to Answer, which switches on its opcode and replies under the request's unique id. A read
 * that ends past answered_ gets no reply: its id waits in waiting_ until an interrupt request
 * names it. The atomic counters follow what is stalled, so that a test can watch them while
 * requests are being served.
 */
#include "stalling_file_system.h"

#include <linux/fuse.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace morcelo_test {

namespace {

constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
constexpr std::uint64_t kFile = 2;

// Blocks count 512-byte units rounded up, so a length of 1000 gives 2.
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
  // Last, once the members Answer reads are set: requests can arrive from here on.
  connection_.Serve(*this);
}

void StallingFileSystem::Answer(const char* bytes, std::size_t size) {
  fuse_in_header in{};
  // Without a whole header there is no id to reply to.
  if (size < sizeof in) {
    return;
  }
  std::memcpy(&in, bytes, sizeof in);
  const char* body = bytes + sizeof in;
  switch (in.opcode) {
    case FUSE_INIT: {
      fuse_init_in init{};
      // The kernel's body may be shorter than this struct; fields it lacks stay zero.
      std::memcpy(&init, body, std::min(size - sizeof in, sizeof init));
      fuse_init_out out{};
      out.major = FUSE_KERNEL_VERSION;
      out.minor = FUSE_KERNEL_MINOR_VERSION;
      out.max_readahead = init.max_readahead;
      out.max_background = 16;
      out.congestion_threshold = 12;
      out.max_write = FuseConnection::kLargestWrite;
      out.time_gran = 1;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_LOOKUP: {
      if (in.nodeid != kRoot || std::strcmp(body, "slow.bin") != 0) {
        return Reply(in.unique, ENOENT, nullptr, 0);
      }
      // The validity times stay zero, so the kernel does not keep the name or attributes but asks
      // again.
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
      // The size asked for counts, not the file's length. With answered_ at 4096, 4096 bytes from
      // 0 are answered and one byte from 4096 stalls.
      if (read.offset + read.size > answered_) {
        waiting_.push_back(in.unique);
        ++stalled_;
        return;
      }
      // Cut at the file's end: with a length of 10000, 4096 bytes from 8192 give 1808. From the
      // end on, the reply is empty, which means end of file.
      const std::uint64_t end = std::min<std::uint64_t>(read.offset + read.size, length_);
      const std::vector<char> zeros(end > read.offset ? end - read.offset : 0);
      return Reply(in.unique, 0, zeros.data(), zeros.size());
    }
    case FUSE_INTERRUPT: {
      fuse_interrupt_in interrupt{};
      std::memcpy(&interrupt, body, sizeof interrupt);
      // The interrupt carries the read's id in its body. An id not waiting here is ignored, such
      // as that of a stalled flush, which therefore stays stalled.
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
    // FUSE_FLUSH comes from close(), not fsync(), so closing the file succeeds whatever flushes_
    // says.
    case FUSE_FLUSH:
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
      return Reply(in.unique, 0, nullptr, 0);
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
      return;  // never answered
    default:
      // Writes land here too, so they fail.
      return Reply(in.unique, ENOSYS, nullptr, 0);
  }
}

}  // namespace morcelo_test

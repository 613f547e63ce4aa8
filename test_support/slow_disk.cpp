/*
 * Serves a file system of one folder, kept in memory, whose flushes, and with a byte rate also its
 * writes, are answered late. Answer changes names_ and nodes_ at once, then replies or queues the
 * reply in due_. WaitMs limits the connection's wait to the earliest queued reply, and Woken sends
 * those that are due, so a single thread serves everything without sleeping in a request. Names
 * map to node numbers, which lets several names share one file's data.
 */
#include "slow_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace morcelo_test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kRoot = FUSE_ROOT_ID;

// Copied out rather than read through a cast pointer, as the buffer promises no alignment for T.
// The body must hold at least sizeof(T) bytes.
template <typename T>
T BodyAs(const char* body) {
  T value{};
  std::memcpy(&value, body, sizeof value);
  return value;
}

}  // namespace

SlowDisk::SlowDisk(std::chrono::milliseconds flushDelay, std::uint64_t bytesPerSecond)
    : flushDelay_(flushDelay), bytesPerSecond_(bytesPerSecond) {
  // The root must be in place before Serve starts the thread, which may be asked for its
  // attributes at once.
  nodes_[kRoot] = Node{{}, S_IFDIR | 0755, 2, 0, 0};
  connection_.Serve(*this);
}

int SlowDisk::WaitMs() {
  if (due_.empty()) {
    return -1;
  }
  // due_ is in order of arrival, not of time: a flush may fall due before a write queued earlier,
  // so the whole list is searched.
  const auto first =
      std::min_element(due_.begin(), due_.end(), [](auto& a, auto& b) { return a.due < b.due; });
  // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the reply is due. An
  // overdue reply gives 0, as poll takes a negative number for a wait without end.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first->due - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Answers the flushes and writes whose time has come.
void SlowDisk::Woken() {
  const Clock::time_point now = Clock::now();
  for (auto it = due_.begin(); it != due_.end();) {
    if (it->due <= now) {
      // A failed write is answered with its error alone and adds nothing to written_. Of the
      // others, an entry with a size is a write, and one without is a flush.
      if (it->error != 0) {
        Reply(it->unique, it->error, nullptr, 0);
      } else if (it->written > 0) {
        fuse_write_out out{};
        out.size = it->written;
        // Counted before the reply goes out, so that whoever the reply wakes already finds these
        // bytes in written_.
        written_ += it->written;
        Reply(it->unique, 0, &out, sizeof out);
      } else {
        Reply(it->unique, 0, nullptr, 0);
        --waitingFlushes_;
        ++flushes_;
      }
      it = due_.erase(it);
    } else {
      ++it;
    }
  }
}

// Tries out whether sync_file_range returns only once the server has counted the data: it writes
// 256 KiB, waits for the range and compares written_ with its value before. Not to be called on
// the connection's thread, which must answer the requests this makes. The probe's bytes stay in
// written_, and other writes made meanwhile would count towards the result.
bool SlowDisk::WriteBackWaitsForTheDevice() {
  const std::string probe = (path() / ".write-back-probe").string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const std::string bytes(std::size_t{256} << 10, 'w');
  const std::uint64_t before = written_;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool waited =
      written && ::sync_file_range(fd, 0, 0,
                                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                       SYNC_FILE_RANGE_WAIT_AFTER) == 0;
  const bool there = waited && written_ - before >= bytes.size();
  ::close(fd);
  ::unlink(probe.c_str());
  return there;
}

void SlowDisk::ReplyAttributes(std::uint64_t unique, std::uint64_t node) {
  const auto found = nodes_.find(node);
  if (found == nodes_.end()) {
    return Reply(unique, ENOENT, nullptr, 0);
  }
  // The validity times stay 0, so the kernel does not rely on these attributes for long but asks
  // again.
  fuse_attr_out out{};
  out.attr.ino = node;
  out.attr.mode = found->second.mode;
  out.attr.nlink = found->second.links;
  out.attr.size = found->second.data.size();
  // Counted in units of 512 bytes, rounded up: 513 bytes make 2 blocks.
  out.attr.blocks = (out.attr.size + 511) / 512;
  out.attr.blksize = 4096;
  out.attr.uid = found->second.uid;
  out.attr.gid = found->second.gid;
  Reply(unique, 0, &out, sizeof out);
}

// The node must exist, as at() throws otherwise. One generation is enough because node numbers are
// not used twice.
void SlowDisk::ReplyEntry(std::uint64_t unique, std::uint64_t node) {
  const Node& found = nodes_.at(node);
  fuse_entry_out out{};
  out.nodeid = node;
  out.generation = 1;
  out.attr.ino = node;
  out.attr.mode = found.mode;
  out.attr.nlink = found.links;
  out.attr.size = found.data.size();
  out.attr.blocks = (out.attr.size + 511) / 512;
  out.attr.blksize = 4096;
  out.attr.uid = found.uid;
  out.attr.gid = found.gid;
  Reply(unique, 0, &out, sizeof out);
}

// A name that does not exist is left alone, which FUSE_RENAME relies on when its target is new.
// The node itself stays in nodes_, so that requests by number still find it.
void SlowDisk::Unlink(const std::string& name) {
  const auto found = names_.find(name);
  if (found == names_.end()) {
    return;
  }
  Node& node = nodes_.at(found->second);
  // With two names the count goes from 2 to 1 and the data stay for the other name.
  if (--node.links == 0) {
    node.data.clear();  // open descriptors may still use the node; its data go
  }
  names_.erase(found);
}

void SlowDisk::Answer(const char* bytes, std::size_t size) {
  fuse_in_header in{};
  if (size < sizeof in) {
    return;
  }
  std::memcpy(&in, bytes, sizeof in);
  const char* body = bytes + sizeof in;
  const std::size_t bodySize = size - sizeof in;
  switch (in.opcode) {
    case FUSE_INIT: {
      fuse_init_in init{};
      // The length of this body depends on the kernel; what it does not send stays 0.
      std::memcpy(&init, body, std::min(bodySize, sizeof init));
      fuse_init_out out{};
      out.major = FUSE_KERNEL_VERSION;
      out.minor = FUSE_KERNEL_MINOR_VERSION;
      out.max_readahead = init.max_readahead;
      // Only features the kernel offered may be accepted. The write-back cache is asked for only
      // with a byte rate: a program's write can then end in the cache, and the slowness shows in
      // the write-back.
      out.flags = init.flags & (FUSE_BIG_WRITES | (bytesPerSecond_ > 0 ? FUSE_WRITEBACK_CACHE : 0));
      out.max_background = 16;
      out.congestion_threshold = 12;
      // A larger value would let the kernel send writes that the connection's request buffer
      // cannot hold.
      out.max_write = FuseConnection::kLargestWrite;
      out.time_gran = 1;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_LOOKUP: {
      const auto found = names_.find(body);
      // Names exist in the root alone, so a lookup under another node finds nothing.
      if (in.nodeid != kRoot || found == names_.end()) {
        return Reply(in.unique, ENOENT, nullptr, 0);
      }
      return ReplyEntry(in.unique, found->second);
    }
    case FUSE_GETATTR:
      return ReplyAttributes(in.unique, in.nodeid);
    case FUSE_SETATTR: {
      const auto setattr = BodyAs<fuse_setattr_in>(body);
      Node& node = nodes_[in.nodeid];
      if (setattr.valid & FATTR_SIZE) {
        // Growing fills the new part with zeros, as a truncate to a larger size must.
        node.data.resize(setattr.size);
      }
      if (setattr.valid & FATTR_MODE) {
        // The file type is kept and only the permission bits change: 0100600 set to 0644 gives
        // 0100644.
        node.mode = (node.mode & S_IFMT) | (setattr.mode & 07777);
      }
      return ReplyAttributes(in.unique, in.nodeid);
    }
    case FUSE_CREATE:
    case FUSE_MKNOD: {
      // Both make an empty file, but their bodies differ in size, and with it the place where the
      // name starts. FUSE_CREATE also opens the file, so its reply holds the entry and the open
      // handle together.
      const bool create = in.opcode == FUSE_CREATE;
      const std::uint32_t mode =
          create ? BodyAs<fuse_create_in>(body).mode : BodyAs<fuse_mknod_in>(body).mode;
      const std::uint32_t umask =
          create ? BodyAs<fuse_create_in>(body).umask : BodyAs<fuse_mknod_in>(body).umask;
      const std::string name(body + (create ? sizeof(fuse_create_in) : sizeof(fuse_mknod_in)));
      if (names_.count(name) != 0) {
        return Reply(in.unique, EEXIST, nullptr, 0);
      }
      const std::uint64_t node = nextNode_++;
      // For example, mode 0666 with umask 022 gives 0644.
      nodes_[node] = Node{{}, S_IFREG | (mode & 07777 & ~umask), 1, in.uid, in.gid};
      names_[name] = node;
      if (!create) {
        return ReplyEntry(in.unique, node);
      }
      struct {
        fuse_entry_out entry;
        fuse_open_out open;
      } out{};
      const Node& made = nodes_.at(node);
      out.entry.nodeid = node;
      out.entry.generation = 1;
      out.entry.attr.ino = node;
      out.entry.attr.mode = made.mode;
      out.entry.attr.nlink = 1;
      out.entry.attr.blksize = 4096;
      out.entry.attr.uid = made.uid;
      out.entry.attr.gid = made.gid;
      out.open.fh = node;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_LINK: {
      const auto link = BodyAs<fuse_link_in>(body);
      const std::string name(body + sizeof link);
      if (names_.count(name) != 0) {
        return Reply(in.unique, EEXIST, nullptr, 0);
      }
      names_[name] = link.oldnodeid;
      // Unlink drops the data only at 0, so each further name has to be counted here.
      ++nodes_.at(link.oldnodeid).links;
      return ReplyEntry(in.unique, link.oldnodeid);
    }
    case FUSE_UNLINK: {
      if (names_.count(body) == 0) {
        return Reply(in.unique, ENOENT, nullptr, 0);
      }
      Unlink(body);
      return Reply(in.unique, 0, nullptr, 0);
    }
    case FUSE_RENAME:
    case FUSE_RENAME2: {
      const bool two = in.opcode == FUSE_RENAME2;
      const std::uint32_t flags = two ? BodyAs<fuse_rename2_in>(body).flags : 0;
      const char* names = body + (two ? sizeof(fuse_rename2_in) : sizeof(fuse_rename_in));
      const std::string from(names);
      // The two names follow each other, each with its null: with "a" first, the second starts 2
      // bytes in.
      const std::string to(names + from.size() + 1);
      const auto found = names_.find(from);
      if (found == names_.end()) {
        return Reply(in.unique, ENOENT, nullptr, 0);
      }
      // RENAME_NOREPLACE is the one flag handled; an exchange, for instance, is refused before
      // anything changes.
      if ((flags & ~RENAME_NOREPLACE) != 0) {
        return Reply(in.unique, EINVAL, nullptr, 0);
      }
      if ((flags & RENAME_NOREPLACE) && names_.count(to) != 0) {
        return Reply(in.unique, EEXIST, nullptr, 0);
      }
      // Copied out first, because erasing the old name invalidates found.
      const std::uint64_t node = found->second;
      // Renaming a name to itself must change nothing; Unlink would take away the very file being
      // renamed.
      if (from != to) {
        Unlink(to);
        names_.erase(from);
        names_[to] = node;
      }
      return Reply(in.unique, 0, nullptr, 0);
    }
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
      if (in.opcode == FUSE_OPEN && (BodyAs<fuse_open_in>(body).flags & O_TRUNC)) {
        nodes_[in.nodeid].data.clear();
      }
      fuse_open_out out{};
      out.fh = in.nodeid;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_READ: {
      const auto read = BodyAs<fuse_read_in>(body);
      const std::string& data = nodes_[in.nodeid].data;
      // Both ends are held within the data: of 10 bytes, a read of 4096 at offset 8 gives 2, and
      // one at offset 20 gives none, which means the end of the file.
      const std::uint64_t start = std::min<std::uint64_t>(read.offset, data.size());
      const std::uint64_t end = std::min<std::uint64_t>(read.offset + read.size, data.size());
      return Reply(in.unique, 0, data.data() + start, end - start);
    }
    case FUSE_WRITE: {
      const auto write = BodyAs<fuse_write_in>(body);
      std::string& data = nodes_[in.nodeid].data;
      // A write beyond the end leaves zeros in the gap.
      if (data.size() < write.offset + write.size) {
        data.resize(write.offset + write.size);
      }
      // The data are in place at once, even for a write that is answered late or with an error.
      std::memcpy(data.data() + write.offset, body + sizeof write, write.size);
      if (bytesPerSecond_ > 0) {
        // The device writes one request after the other.
        const auto takes =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                static_cast<double>(write.size) / static_cast<double>(bytesPerSecond_)));
        // Each write starts when the one before it ends, or now if the device is idle. At 1 MiB
        // per second, two writes of 128 KiB arriving together are answered after 125 and 250 ms.
        deviceFree_ = std::max(deviceFree_, Clock::now()) + takes;
        // failing_ is a number of bytes still to fail, and a write fails whole while any are left.
        // With 200 KiB set, writes of 128 KiB leave 72 KiB, then 0; both fail and the third
        // succeeds.
        const std::uint64_t failing = failing_;
        failing_ = failing - std::min<std::uint64_t>(failing, write.size);
        due_.push_back({in.unique, deviceFree_, write.size, failing > 0 ? EIO : 0});
        return;
      }
      written_ += write.size;
      fuse_write_out out{};
      out.size = write.size;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_READDIR: {
      const auto read = BodyAs<fuse_read_in>(body);
      std::vector<char> out;
      std::uint64_t index = 0;
      for (const auto& [name, node] : names_) {
        ++index;
        // The offset is the index of the last entry already given: a read at offset 3 skips three
        // names and goes on with the fourth.
        if (index <= read.offset) {
          continue;
        }
        // Entries are padded to a multiple of 8 bytes: a header of 24 and a name of 5 take 32.
        const std::size_t entrySize = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
        // Only whole entries are sent; the rest come with the next read, and an empty reply ends
        // the listing.
        if (out.size() + entrySize > read.size) {
          break;
        }
        std::vector<char> entry(entrySize);
        fuse_dirent dirent{};
        dirent.ino = node;
        dirent.off = index;
        dirent.namelen = static_cast<std::uint32_t>(name.size());
        dirent.type = DT_REG;
        std::memcpy(entry.data(), &dirent, FUSE_NAME_OFFSET);
        std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.data(), name.size());
        out.insert(out.end(), entry.begin(), entry.end());
      }
      return Reply(in.unique, 0, out.data(), out.size());
    }
    case FUSE_STATFS: {
      fuse_statfs_out out{};
      out.st.bsize = 4096;
      out.st.frsize = 4096;
      // A fixed answer, whatever is stored: 2^20 blocks of 4096 bytes, 4 GiB, all free.
      out.st.blocks = out.st.bfree = out.st.bavail = std::uint64_t{1} << 20;
      out.st.namelen = 255;
      return Reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_FSYNC:
      ++waitingFlushes_;
      // Unlike the writes, flushes do not queue behind each other: two that arrive together both
      // end after flushDelay_.
      due_.push_back({in.unique, Clock::now() + flushDelay_});
      return;
    case FUSE_INTERRUPT:
      return;  // the flush takes its time all the same; an interruption gets no answer
    case FUSE_FLUSH:
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_FSYNCDIR:
    case FUSE_ACCESS:
      return Reply(in.unique, 0, nullptr, 0);
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
      return;  // never answered
    default:
      // An answer is needed even here, or the caller would go on waiting for it.
      return Reply(in.unique, ENOSYS, nullptr, 0);
  }
}

}  // namespace morcelo_test

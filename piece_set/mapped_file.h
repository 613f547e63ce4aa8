// Read-only memory mappings of an open file, for hashing its bytes where the page cache holds
// them instead of reading them again. Made on the thread that holds the file, used on any
// thread, and valid after that file is closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "file_io.h"
#include "sha256.h"

namespace Fonctions::io {

class MappedFile {
 public:
  static MappedFile Of(const File& file, std::error_code& ec);

  bool IsOpen() const;

  // Adds [offset, offset + length) of the file to sha, one mapped window of at most windowSize
  // bytes at a time, each unmapped before the next, so that memory stays bounded whatever the
  // length. False with ec set when a window cannot be mapped or its bytes cannot be read (the
  // file was cut short under us, or the device failed); false with ec clear once *stop is set.
  bool HashRange(Sha256& sha, std::uint64_t offset, std::uint64_t length, std::size_t windowSize,
                 const std::atomic<bool>* stop, std::error_code& ec) const;

 private:
  // A descriptor of the file's own on POSIX; on Windows the mapping object, which keeps the file
  // open for the workers after the copy has closed its own handle.
  SystemHandle handle_;
};

}  // namespace Fonctions::io

// How a command moves its bytes; the defaults suit every caller but the tests of both roads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Fonctions {

struct CopyOptions {
  // Bytes per kernel call; very large ranges have corrupted data with some C libraries.
  std::size_t kernelChunk = std::size_t{16} << 20;
  // Bytes per read/write of the fallback; larger buffers measured slower on small caches.
  std::size_t bufferSize = std::size_t{128} << 10;
  bool useKernelCopy = true;
  // A split onto a file system that keeps its files in memory copies through the buffer: there
  // read and write measured faster than the kernel copy.
  bool bufferInMemory = true;
  // How many written bytes are handed to the device's write-back at a time.
  std::uint64_t writeBackStep = std::uint64_t{16} << 20;
  // Threads that copy a split's pieces at once; 0: one per processor the process may run on,
  // at most 8.
  unsigned workers = 0;
  // Whether a split that writes the list copies its pieces of one length several at a time,
  // hashed together: where the processor hashes them faster so; always or never (the tests of
  // both roads on any processor).
  enum class PiecesTogether { kWhereFaster, kAlways, kNever };
  PiecesTogether piecesTogether = PiecesTogether::kWhereFaster;
  // Bytes of each piece per round when they are copied together: the buffers of a round of 16
  // pieces stay in the processor's own cache.
  std::size_t laneChunk = std::size_t{32} << 10;
};

}  // namespace Fonctions

// Reads the packets of one recovery file, whatever its bytes: a packet counts only when its
// length fits the file and its MD5 matches; a damaged or cut packet, bytes between packets and
// packets of other types are skipped, and the reading goes on at the next magic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "par2_packets.h"

namespace Fonctions::par2 {

// Where the bytes come from: a file, or memory in the fuzzer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Length() = 0;
  // Up to size bytes from offset; fewer at the end, or when the source cannot be read.
  virtual std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Length() override { return bytes_.size(); }
  std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset) override;

 private:
  std::string_view bytes_;
};

// A packet whose body the reader keeps: any type but recovery slices.
struct FoundPacket {
  Id setId{};
  PacketType type = PacketType::kCreator;
  std::string body;
};

// A recovery slice, left where it is: its data are slice-size bytes from dataOffset.
struct FoundRecoverySlice {
  Id setId{};
  std::uint32_t exponent = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataLength = 0;
};

struct FileOfPackets {
  std::vector<FoundPacket> packets;
  std::vector<FoundRecoverySlice> recoverySlices;
};

// A small packet past this length is skipped: no sound set needs one that large.
inline constexpr std::uint64_t kLargestKeptBody = std::uint64_t{16} << 20;

// kSkip leaves recovery slices out, unread, for a caller that only needs what the file
// describes (who made it): a packet that is not whole or sound hides those after it no longer.
enum class RecoverySlices { kCheck, kSkip };
FileOfPackets ReadPackets(ByteSource& source, RecoverySlices slices = RecoverySlices::kCheck);

}  // namespace Fonctions::par2

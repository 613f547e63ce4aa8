// Recovery files are read from whatever files of their names lie beside a set. Whatever their
// bytes, the reader keeps only packets that stand whole in them, byte for byte as the writer
// would write them, and recovery slices that lie inside them; and the sets made of them list
// a description and the checksums of every file they name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "par2_packets.h"
#include "par2_reader.h"
#include "par2_recovery_set.h"

namespace {

namespace par2 = Fonctions::par2;

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  par2::MemorySource source(input);
  const par2::FileOfPackets found = par2::ReadPackets(source);
  for (const par2::FoundPacket& packet : found.packets) {
    Require(packet.body.size() % 4 == 0);
    Require(input.find(par2::Packet(packet.setId, packet.type, packet.body)) !=
            std::string_view::npos);
  }
  for (const par2::FoundRecoverySlice& slice : found.recoverySlices) {
    Require(slice.dataOffset >= par2::kHeaderSize + 4 && slice.dataLength > 0);
    Require(slice.dataOffset + slice.dataLength <= size);
  }
  par2::MemorySource again(input);
  for (const par2::FoundPacket& packet :
       par2::ReadPackets(again, par2::RecoverySlices::kSkip).packets) {
    Require(input.find(par2::Packet(packet.setId, packet.type, packet.body)) !=
            std::string_view::npos);
  }
  for (const par2::RecoverySet& set : par2::AssembleSets({{"a.par2", found}})) {
    Require(set.sliceSize > 0 && set.sliceSize % 4 == 0 && !set.files.empty());
    for (const par2::ProtectedFile& file : set.files) {
      Require(file.slices.size() == par2::SliceCountOf(file.description.length, set.sliceSize));
    }
    for (const par2::RecoverySliceSource& slice : set.recoverySlices) {
      Require(slice.dataOffset + set.sliceSize <= size);
    }
  }
  return 0;
}

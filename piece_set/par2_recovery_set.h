// A recovery set as the recovery files of a folder describe it: its slice size, the files it
// protects with each slice's checksum, who made it, and where each sound recovery slice lies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "par2_packets.h"
#include "par2_reader.h"

namespace Fonctions::par2 {

struct ProtectedFile {
  FileDescription description;
  std::vector<SliceChecksum> slices;
};

struct RecoverySliceSource {
  std::string path;  // of the recovery file that holds it
  std::uint32_t exponent = 0;
  std::uint64_t dataOffset = 0;
};

struct RecoverySet {
  Id id{};
  std::uint64_t sliceSize = 0;
  std::vector<ProtectedFile> files;  // in the order of their input slices
  std::string creator;
  std::vector<RecoverySliceSource> recoverySlices;  // one per exponent

  std::uint64_t SliceCount() const;
};

// The packets found in one recovery file.
struct ReadRecoveryFile {
  std::string path;
  FileOfPackets packets;
};

// Every set of which the files hold a main packet, and a description and the slice checksums
// of each file it lists, whatever else they hold; a recovery slice of another length than the
// slice size, or with an exponent seen already, is left out.
std::vector<RecoverySet> AssembleSets(const std::vector<ReadRecoveryFile>& files);

// The creator text of the files this program writes, and whether a set is one of them.
std::string MorcelosCreator();
bool IsMorcelosCreator(std::string_view creator);
bool IsMorcelos(const RecoverySet& set);

}  // namespace Fonctions::par2

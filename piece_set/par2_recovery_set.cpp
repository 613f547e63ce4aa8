/*
 * Sorts the packets of every recovery file by set id into one Gathered each, then turns each one
 * that is complete into a RecoverySet. No set is judged until all the files are gone through,
 * since its packets may be spread over several files in any order. The sets come out in the order
 * of their ids, as the map keeps them.
 */
#include "par2_recovery_set.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#ifndef MORCELO_VERSION
#define MORCELO_VERSION "?"
#endif

namespace Fonctions::par2 {

namespace {

constexpr std::string_view kCreatorName = "Morcelo";

// What the files say of one set id, gathered before it is known to be whole.
struct Gathered {
  std::optional<MainPacket> main;
  std::map<Id, FileDescription> descriptions;
  std::map<Id, std::vector<SliceChecksum>> checksums;
  std::string creator;
  std::vector<RecoverySliceSource> slices;
  std::vector<std::uint64_t> sliceLengths;
};

void Gather(Gathered& set, const FoundPacket& packet) {
  switch (packet.type) {
    case PacketType::kMain:
      // The id has to be the one the body itself gives. While main is still empty, a later packet
      // may fill it.
      if (!set.main && SetIdOf(packet.body) == packet.setId) {
        set.main = ParseMain(packet.body);
      }
      break;
    case PacketType::kFileDescription:
      if (std::optional<FileDescription> file = ParseFileDescription(packet.body)) {
        // try_emplace keeps the first description of a file id; repeats change nothing.
        set.descriptions.try_emplace(file->id, *file);
      }
      break;
    case PacketType::kSliceChecksums:
      if (std::optional<SliceChecksums> checksums = ParseSliceChecksums(packet.body)) {
        set.checksums.try_emplace(checksums->file, checksums->slices);
      }
      break;
    case PacketType::kCreator:
      if (set.creator.empty()) {
        set.creator = ParseCreator(packet.body);
      }
      break;
    // AssembleSets adds these itself, from the file's own list of recovery slices.
    case PacketType::kRecoverySlice:
      break;
  }
}

std::optional<RecoverySet> Whole(const Id& id, const Gathered& gathered) {
  if (!gathered.main) {
    return std::nullopt;
  }
  RecoverySet set;
  set.id = id;
  set.sliceSize = gathered.main->sliceSize;
  set.creator = gathered.creator;
  for (const Id& fileId : gathered.main->files) {
    const auto description = gathered.descriptions.find(fileId);
    const auto checksums = gathered.checksums.find(fileId);
    // Input slices are numbered through all the files in turn, so a checksum list of another size
    // would shift the numbers of the files after it.
    if (description == gathered.descriptions.end() || checksums == gathered.checksums.end() ||
        checksums->second.size() != SliceCountOf(description->second.length, set.sliceSize)) {
      return std::nullopt;
    }
    set.files.push_back({description->second, checksums->second});
  }
  std::set<std::uint32_t> exponents;
  for (std::size_t i = 0; i < gathered.slices.size(); ++i) {
    // The length is tested first, so that a slice of a wrong length does not use up its exponent:
    // if exponent 3 comes first with a wrong length and then with the right one, the second is
    // kept.
    if (gathered.sliceLengths[i] == set.sliceSize &&
        exponents.insert(gathered.slices[i].exponent).second) {
      set.recoverySlices.push_back(gathered.slices[i]);
    }
  }
  return set;
}

}  // namespace

std::uint64_t RecoverySet::SliceCount() const {
  std::uint64_t count = 0;
  for (const ProtectedFile& file : files) {
    count += file.slices.size();
  }
  return count;
}

std::vector<RecoverySet> AssembleSets(const std::vector<ReadRecoveryFile>& files) {
  std::map<Id, Gathered> gathered;
  for (const ReadRecoveryFile& file : files) {
    for (const FoundPacket& packet : file.packets.packets) {
      Gather(gathered[packet.setId], packet);
    }
    for (const FoundRecoverySlice& slice : file.packets.recoverySlices) {
      Gathered& set = gathered[slice.setId];
      // slices and sliceLengths grow together, so that Whole can read both by one index.
      set.slices.push_back({file.path, slice.exponent, slice.dataOffset});
      set.sliceLengths.push_back(slice.dataLength);
    }
  }
  std::vector<RecoverySet> sets;
  for (const auto& [id, one] : gathered) {
    if (std::optional<RecoverySet> set = Whole(id, one)) {
      sets.push_back(std::move(*set));
    }
  }
  return sets;
}

std::string MorcelosCreator() {
  return std::string(kCreatorName) + " " + MORCELO_VERSION;
}

bool IsMorcelosCreator(std::string_view creator) {
  // The space ends the name: "Morcelo 1" matches, "Morcelos 1" does not.
  return creator.starts_with(std::string(kCreatorName) + " ");
}

bool IsMorcelos(const RecoverySet& set) {
  return IsMorcelosCreator(set.creator);
}

}  // namespace Fonctions::par2

// The packets of a recovery file, as they are laid out in it: a 64-byte header (the magic
// "PAR2\0PKT", the packet's length, the MD5 of everything after that hash, the recovery set's id,
// the type) and a body whose length is a multiple of 4; every number little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "md5.h"

namespace Fonctions::par2 {

using Id = Md5Digest;

inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::string_view kMagic{"PAR2\0PKT", 8};
// The first 16 KiB of a file have an MD5 of their own, which its id is made from.
inline constexpr std::uint64_t kHeadLength = 16384;

enum class PacketType { kMain, kFileDescription, kSliceChecksums, kRecoverySlice, kCreator };

// The 16 bytes of the type field.
std::string_view TypeField(PacketType type);
// Nothing for a type this program does not use: such packets are skipped.
std::optional<PacketType> TypeOfField(std::string_view field);

// The slice size and the ids of the files the recovery data protect, in the order of their
// input slices.
struct MainPacket {
  std::uint64_t sliceSize = 0;
  std::vector<Id> files;
};

struct FileDescription {
  Id id{};
  Md5Digest hash{};      // of the whole file
  Md5Digest headHash{};  // of its first kHeadLength bytes, or all of them when it is shorter
  std::uint64_t length = 0;
  std::string name;  // without folder
};

// Of one input slice, the file's last slice padded with zeros to the slice size.
struct SliceChecksum {
  Md5Digest md5{};
  std::uint32_t crc = 0;
  bool operator==(const SliceChecksum&) const = default;
};

struct SliceChecksums {
  Id file{};
  std::vector<SliceChecksum> slices;
};

// A file's id, from the MD5 of its head, its length and its name.
Id FileIdOf(const Md5Digest& headHash, std::uint64_t length, std::string_view name);
// The order of the files' ids in the main packet, and so of their input slices: as 128-bit
// little-endian numbers.
bool IdLess(const Id& a, const Id& b);
void SortIds(std::vector<Id>& ids);
// The number of input slices of a file.
std::uint64_t SliceCountOf(std::uint64_t fileLength, std::uint64_t sliceSize);

std::string MainBody(const MainPacket& main);
std::string FileDescriptionBody(const FileDescription& file);
std::string SliceChecksumsBody(const SliceChecksums& checksums);
std::string CreatorBody(std::string_view text);
// A recovery set's id: the MD5 of its main packet's body.
Id SetIdOf(std::string_view mainBody);

// A whole packet of a small body.
std::string Packet(const Id& setId, PacketType type, std::string_view body);

// The MD5 of a packet of a large body, computed as the body's bytes come: Add() them, then
// Header() gives the 64 bytes to write before them.
class PacketHash {
 public:
  PacketHash(const Id& setId, PacketType type);
  void Add(const void* data, std::size_t size);
  // Nothing when the library failed.
  std::optional<std::string> Header(std::uint64_t bodyLength);

 private:
  Id setId_;
  PacketType type_;
  Md5 md5_;
};

// The bodies read back; nothing for a body that does not hold what its type says.
std::optional<MainPacket> ParseMain(std::string_view body);
std::optional<FileDescription> ParseFileDescription(std::string_view body);
std::optional<SliceChecksums> ParseSliceChecksums(std::string_view body);
// The text, its padding removed.
std::string ParseCreator(std::string_view body);

// The little-endian numbers of the format.
void AppendNumber(std::string& bytes, std::uint64_t value, std::size_t width);
std::uint64_t NumberAt(std::string_view bytes, std::size_t at, std::size_t width);

}  // namespace Fonctions::par2

/*
 * Turns the packets of a recovery file into bytes and back. Each body writer has a parser that
 * reads the same layout and, except for the creator text, refuses a body that breaks its rules. A
 * finished body gets its header from Packet, while a large one is fed piece by piece to
 * PacketHash, which hashes the set id and type first, then the body, and builds the header last.
 * The set id is the hash of the main body, so that body must be complete before any packet can be
 * made.
 */
#include "par2_packets.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Fonctions::par2 {

namespace {

constexpr std::size_t kTypeSize = 16;
// Indexed by PacketType, so the order must be that of the enum. The explicit size keeps the zeros
// inside: a view made from the bare literal would stop at the first one.
constexpr std::array<std::string_view, 5> kTypeFields = {
    std::string_view{"PAR 2.0\0Main\0\0\0\0", kTypeSize},
    std::string_view{"PAR 2.0\0FileDesc", kTypeSize},
    std::string_view{"PAR 2.0\0IFSC\0\0\0\0", kTypeSize},
    std::string_view{"PAR 2.0\0RecvSlic", kTypeSize},
    std::string_view{"PAR 2.0\0Creator\0", kTypeSize},
};

void AppendId(std::string& bytes, const Md5Digest& id) {
  bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
}

// Does no bounds check: the caller must have made sure that 16 bytes follow `at`.
Md5Digest IdAt(std::string_view bytes, std::size_t at) {
  Md5Digest id{};
  std::memcpy(id.data(), bytes.data() + at, id.size());
  return id;
}

// Text padded with zeros to a multiple of 4 bytes.
void AppendPadded(std::string& bytes, std::string_view text) {
  bytes.append(text);
  // The outer remainder keeps a text that already fits from getting 4 more zeros: 5 bytes get 3, 8
  // bytes get none.
  bytes.append((4 - text.size() % 4) % 4, '\0');
}

// Only zeros at the end go; one inside the text stays. A text of nothing but zeros gives an empty
// string.
std::string WithoutPadding(std::string_view text) {
  const std::size_t end = text.find_last_not_of('\0');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

// The fields that follow the hash in every header: set id and type.
std::string HashedHeaderPart(const Id& setId, PacketType type) {
  // Both the hash and the written header take these bytes from here, so the two cannot differ in
  // order or content.
  std::string bytes;
  AppendId(bytes, setId);
  bytes.append(TypeField(type));
  return bytes;
}

std::string HeaderWith(const Md5Digest& hash, const Id& setId, PacketType type,
                       std::uint64_t bodyLength) {
  std::string header(kMagic);
  // The length field counts the header too: a body of 100 bytes gives 164.
  AppendNumber(header, kHeaderSize + bodyLength, 8);
  AppendId(header, hash);
  header += HashedHeaderPart(setId, type);
  return header;
}

}  // namespace

std::string_view TypeField(PacketType type) {
  return kTypeFields[static_cast<std::size_t>(type)];
}

std::optional<PacketType> TypeOfField(std::string_view field) {
  for (std::size_t i = 0; i < kTypeFields.size(); ++i) {
    if (field == kTypeFields[i]) {
      return static_cast<PacketType>(i);
    }
  }
  return std::nullopt;
}

// Lowest byte first: 300 in 4 bytes is 2C 01 00 00. Bits above the width are dropped without
// notice.
void AppendNumber(std::string& bytes, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

std::uint64_t NumberAt(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed, and its
    // sign bits would spoil the higher bytes.
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

Id FileIdOf(const Md5Digest& headHash, std::uint64_t length, std::string_view name) {
  std::string bytes;
  AppendId(bytes, headHash);
  AppendNumber(bytes, length, 8);
  // The name goes in without padding, which is why the parser strips it before computing the id
  // again.
  bytes.append(name);
  return Md5Of(bytes.data(), bytes.size()).value_or(Id{});
}

bool IdLess(const Id& a, const Id& b) {
  // The last byte weighs most, so the comparison runs backwards: an id ending in 01 comes before
  // one ending in 02, whatever precedes.
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

void SortIds(std::vector<Id>& ids) {
  std::sort(ids.begin(), ids.end(), IdLess);
}

std::uint64_t SliceCountOf(std::uint64_t fileLength, std::uint64_t sliceSize) {
  // Rounds up without a sum that could overflow: 10 bytes in slices of 4 make 3, an empty file
  // makes 0. The slice size must not be 0.
  return fileLength / sliceSize + (fileLength % sliceSize != 0);
}

std::string MainBody(const MainPacket& main) {
  std::string body;
  AppendNumber(body, main.sliceSize, 8);
  AppendNumber(body, main.files.size(), 4);
  // The ids are written in the order given, not sorted here; another order would give another body
  // and so another set id.
  for (const Id& id : main.files) {
    AppendId(body, id);
  }
  return body;
}

std::string FileDescriptionBody(const FileDescription& file) {
  std::string body;
  AppendId(body, file.id);
  AppendId(body, file.hash);
  AppendId(body, file.headHash);
  AppendNumber(body, file.length, 8);
  AppendPadded(body, file.name);
  return body;
}

std::string SliceChecksumsBody(const SliceChecksums& checksums) {
  std::string body;
  AppendId(body, checksums.file);
  for (const SliceChecksum& slice : checksums.slices) {
    AppendId(body, slice.md5);
    AppendNumber(body, slice.crc, 4);
  }
  return body;
}

std::string CreatorBody(std::string_view text) {
  std::string body;
  AppendPadded(body, text);
  return body;
}

Id SetIdOf(std::string_view mainBody) {
  return Md5Of(mainBody.data(), mainBody.size()).value_or(Id{});
}

std::string Packet(const Id& setId, PacketType type, std::string_view body) {
  PacketHash hash(setId, type);
  hash.Add(body.data(), body.size());
  return hash.Header(body.size()).value_or(std::string()) + std::string(body);
}

PacketHash::PacketHash(const Id& setId, PacketType type) : setId_(setId), type_(type) {
  // The hash starts at the set id, so these fields must go in before any body byte.
  const std::string part = HashedHeaderPart(setId, type);
  md5_.Update(part.data(), part.size());
}

void PacketHash::Add(const void* data, std::size_t size) {
  md5_.Update(data, size);
}

std::optional<std::string> PacketHash::Header(std::uint64_t bodyLength) {
  // Finishes the hash, so call it once, after the last Add(). The length is taken from the caller,
  // not counted, and must be the sum of what was added.
  const std::optional<Md5Digest> hash = md5_.Final();
  if (!hash) {
    return std::nullopt;
  }
  return HeaderWith(*hash, setId_, type_, bodyLength);
}

std::optional<MainPacket> ParseMain(std::string_view body) {
  constexpr std::size_t kFixed = 12;
  if (body.size() < kFixed || (body.size() - kFixed) % 16 != 0) {
    return std::nullopt;
  }
  MainPacket main;
  main.sliceSize = NumberAt(body, 0, 8);
  const std::uint64_t count = NumberAt(body, 8, 4);
  // A slice size of 0 would later divide by zero. The count may be below the number of ids
  // present, and the rest are then ignored: a 60-byte body has room for 3, so a count of 2 reads
  // two and a count of 4 is refused.
  if (main.sliceSize == 0 || main.sliceSize % 4 != 0 || count == 0 ||
      count > (body.size() - kFixed) / 16) {
    return std::nullopt;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    main.files.push_back(IdAt(body, kFixed + 16 * i));
  }
  return main;
}

std::optional<FileDescription> ParseFileDescription(std::string_view body) {
  // Three 16-byte digests and the 8-byte length; the name takes the rest.
  constexpr std::size_t kFixed = 56;
  if (body.size() < kFixed) {
    return std::nullopt;
  }
  FileDescription file;
  file.id = IdAt(body, 0);
  file.hash = IdAt(body, 16);
  file.headHash = IdAt(body, 32);
  file.length = NumberAt(body, 48, 8);
  file.name = WithoutPadding(body.substr(kFixed));
  // The id is computed again from the other fields, so a description whose id does not belong to
  // its name, length and head hash is refused.
  if (file.name.empty() || FileIdOf(file.headHash, file.length, file.name) != file.id) {
    return std::nullopt;
  }
  return file;
}

std::optional<SliceChecksums> ParseSliceChecksums(std::string_view body) {
  constexpr std::size_t kFixed = 16;
  constexpr std::size_t kEntry = 20;
  if (body.size() < kFixed || (body.size() - kFixed) % kEntry != 0) {
    return std::nullopt;
  }
  SliceChecksums checksums;
  checksums.file = IdAt(body, 0);
  // The size check above makes the entries come out even: a 56-byte body has two, at 16 and 36. A
  // body of 16 bytes is accepted with no slices.
  for (std::size_t at = kFixed; at < body.size(); at += kEntry) {
    checksums.slices.push_back(
        {IdAt(body, at), static_cast<std::uint32_t>(NumberAt(body, at + 16, 4))});
  }
  return checksums;
}

std::string ParseCreator(std::string_view body) {
  return WithoutPadding(body);
}

}  // namespace Fonctions::par2

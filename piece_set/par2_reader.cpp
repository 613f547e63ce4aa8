#include "par2_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace Fonctions::par2 {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// What one position of the source holds.
struct PacketAt {
  std::uint64_t length = 0;
  std::optional<PacketType> type;
  Id setId{};
};

// The header at `at`, when it is one whose packet fits in the source.
std::optional<PacketAt> HeaderAt(ByteSource& source, std::uint64_t at, std::uint64_t end,
                                 Md5Digest& hash) {
  if (end - at < kHeaderSize) {
    return std::nullopt;
  }
  char header[kHeaderSize];
  if (source.ReadAt(header, kHeaderSize, at) != kHeaderSize ||
      std::string_view(header, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  const std::string_view view(header, kHeaderSize);
  PacketAt packet;
  packet.length = NumberAt(view, 8, 8);
  if (packet.length < kHeaderSize || packet.length % 4 != 0 || packet.length > end - at) {
    return std::nullopt;
  }
  std::memcpy(hash.data(), header + 16, hash.size());
  std::memcpy(packet.setId.data(), header + 32, packet.setId.size());
  packet.type = TypeOfField(view.substr(48, 16));
  return packet;
}

// Whether the bytes [at + 32, at + length) give the hash; those of the body are kept in `body`
// when it is given.
bool HashMatches(ByteSource& source, std::uint64_t at, std::uint64_t length, const Md5Digest& hash,
                 std::string* body) {
  Md5 md5;
  std::unique_ptr<char[]> buffer(new char[std::min<std::uint64_t>(kChunk, length)]);
  for (std::uint64_t done = 32; done < length;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - done));
    if (source.ReadAt(buffer.get(), size, at + done) != size) {
      return false;
    }
    md5.Update(buffer.get(), size);
    if (body) {
      const std::size_t headerPart = done < kHeaderSize ? kHeaderSize - done : 0;
      body->append(buffer.get() + std::min(headerPart, size), size - std::min(headerPart, size));
    }
    done += size;
  }
  return md5.Final() == hash;
}

// The next position after `from` where the magic begins; `end` when there is none.
std::uint64_t NextMagic(ByteSource& source, std::uint64_t from, std::uint64_t end) {
  if (from >= end) {
    return end;
  }
  // Packets follow each other: the next one is most often right there.
  char first[kMagic.size()];
  if (end - from >= kMagic.size() && source.ReadAt(first, kMagic.size(), from) == kMagic.size() &&
      std::string_view(first, kMagic.size()) == kMagic) {
    return from;
  }
  std::unique_ptr<char[]> buffer(new char[std::min<std::uint64_t>(kChunk, end - from)]);
  for (std::uint64_t at = from; at < end && end - at >= kMagic.size();) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
    const std::size_t got = source.ReadAt(buffer.get(), size, at);
    if (got < kMagic.size()) {
      return end;
    }
    const std::string_view window(buffer.get(), got);
    const std::size_t found = window.find(kMagic);
    if (found != std::string_view::npos) {
      return at + found;
    }
    at += got - (kMagic.size() - 1);  // a magic cut by the window's end is found in the next
  }
  return end;
}

}  // namespace

std::size_t MemorySource::ReadAt(void* buffer, std::size_t size, std::uint64_t offset) {
  if (offset >= bytes_.size()) {
    return 0;
  }
  const std::size_t count = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

FileOfPackets ReadPackets(ByteSource& source, RecoverySlices slices) {
  FileOfPackets found;
  const std::uint64_t end = source.Length();
  for (std::uint64_t at = NextMagic(source, 0, end); at < end;) {
    Md5Digest hash{};
    const std::optional<PacketAt> packet = HeaderAt(source, at, end, hash);
    bool taken = false;
    if (packet && packet->type == PacketType::kRecoverySlice && slices == RecoverySlices::kSkip) {
      taken = true;  // its length fits the file: what follows is read as if it were sound
    } else if (packet && packet->type == PacketType::kRecoverySlice) {
      constexpr std::uint64_t kExponentSize = 4;
      if (packet->length > kHeaderSize + kExponentSize &&
          HashMatches(source, at, packet->length, hash, nullptr)) {
        char exponent[kExponentSize];
        taken = source.ReadAt(exponent, kExponentSize, at + kHeaderSize) == kExponentSize;
        const std::uint64_t dataOffset = at + kHeaderSize + kExponentSize;
        if (taken) {
          found.recoverySlices.push_back(
              {packet->setId,
               static_cast<std::uint32_t>(
                   NumberAt(std::string_view(exponent, kExponentSize), 0, kExponentSize)),
               dataOffset, at + packet->length - dataOffset});
        }
      }
    } else if (packet && packet->type && packet->length - kHeaderSize <= kLargestKeptBody) {
      FoundPacket kept{packet->setId, *packet->type, {}};
      if (HashMatches(source, at, packet->length, hash, &kept.body)) {
        found.packets.push_back(std::move(kept));
        taken = true;
      }
    } else if (packet && !packet->type) {
      taken = HashMatches(source, at, packet->length, hash, nullptr);  // another type: skipped
    }
    at = taken ? at + packet->length : NextMagic(source, at + 1, end);
    if (taken && at < end) {
      at = NextMagic(source, at, end);
    }
  }
  return found;
}

}  // namespace Fonctions::par2

// The piece header comes from any file a user points a join at. Whatever its 8 bytes, reading it
// stays within them and gives a count of three digits and an extension text that cannot steer the
// output name; a header read back is the one the split would write for it; and every header the
// split writes reads back, with its count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "piece_header.h"
#include "utf8.h"

namespace {

using Fonctions::HeaderBytes;
using Fonctions::kHeaderSize;

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

bool IsAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every byte of the text read from any header.
void CheckReadText(const std::string& text) {
  constexpr std::string_view kSteering = "/\\:*?\"<>|";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const Fonctions::utf8::Character c = Fonctions::utf8::DecodeAt(text, i);
    Require(c.codePoint.has_value());  // valid UTF-8
    Require(*c.codePoint >= 0x20 && *c.codePoint != 0x7F);
    Require(*c.codePoint > 0x7F ||
            kSteering.find(static_cast<char>(*c.codePoint)) == std::string_view::npos);
    i += c.length;
  }
  Require(characters <= 4);
  Require(text.empty() || text.back() != ' ');
}

void ReadAnyHeader(const HeaderBytes& header) {
  const std::optional<Fonctions::HeaderContent> read = Fonctions::ReadHeader(header);
  if (!read) {
    return;
  }
  const int digits = (header[5] - '0') * 100 + (header[6] - '0') * 10 + (header[7] - '0');
  Require(read->count == digits);
  CheckReadText(read->extensionText);
  // A header laid out as the split lays it out is the one it would write for what was read.
  if (header[3] == ' ' && header[4] == ' ') {
    Require(Fonctions::HeaderText(read->extensionText, read->count) == header);
  }
}

void WriteAnyField(std::string_view field, int count) {
  const HeaderBytes written = Fonctions::HeaderText(field, count);
  Require(written[3] == ' ' && written[4] == ' ');
  // Every header the split writes, whatever the name it was given, is one its join takes.
  const std::optional<Fonctions::HeaderContent> read = Fonctions::ReadHeader(written);
  Require(read && read->count == count);
  Require(Fonctions::HeaderText(read->extensionText, count) == written);
  // An ordinary extension joins back under its own name.
  std::string plain;
  for (const char c : field.substr(0, 3)) {
    if (IsAlphanumeric(c)) {
      plain += c;
    }
  }
  const std::optional<Fonctions::HeaderContent> plainRead =
      Fonctions::ReadHeader(Fonctions::HeaderText(plain, count));
  Require(plainRead && plainRead->extensionText == plain && plainRead->count == count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= kHeaderSize) {
    HeaderBytes header{};
    std::copy(data, data + kHeaderSize, header.begin());
    ReadAnyHeader(header);
  }
  if (size >= 2) {
    const int count = 1 + (data[0] | (data[1] << 8)) % Fonctions::kMaxPieceCount;
    WriteAnyField(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), count);
  }
  return 0;
}

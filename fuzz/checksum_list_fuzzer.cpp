// The checksum list BASE.000 is read from whatever file of that name lies beside a set. Whatever
// its bytes, it is read as a list exactly when IsChecksumList says so, and as this set's list only
// with one digest per piece; and any list the split writes, whatever its base name, reads back
// with its digests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checksum_list.h"
#include "naming.h"

namespace {

using Fonctions::ChecksumListReading;

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

// The input cut at its first NUL byte: a base name, then the piece count (up to eight) from the
// byte after it.
struct Fields {
  std::string base;
  std::size_t count = 0;
};

Fields FieldsOf(std::string_view input) {
  Fields fields;
  const std::size_t end = input.find('\0');
  fields.base = input.substr(0, end);
  if (end != std::string_view::npos && end + 1 < input.size()) {
    fields.count = static_cast<std::uint8_t>(input[end + 1]) % 9;
  }
  return fields;
}

void ReadAnyText(std::string_view text, const Fields& fields) {
  const Fonctions::ChecksumListContent read =
      Fonctions::ReadChecksumList(text, fields.base, fields.count);
  Require((read.reading == ChecksumListReading::kNotAList) ==
          !Fonctions::IsChecksumList(text, fields.base));
  if (read.reading != ChecksumListReading::kThisSet) {
    Require(read.digests.empty());
    return;
  }
  Require(read.digests.size() == fields.count);
  Require(Fonctions::ReadChecksumList(text, fields.base, fields.count + 1).reading ==
          ChecksumListReading::kNotThisSet);
}

void WriteAnyList(const Fields& fields, std::string_view input) {
  std::vector<Fonctions::ChecksumEntry> entries;
  for (std::size_t i = 0; i < fields.count; ++i) {
    Fonctions::ChecksumEntry entry;
    for (std::size_t b = 0; b < entry.digest.size(); ++b) {
      entry.digest[b] = static_cast<std::uint8_t>(input[(i * 32 + b) % input.size()] + i + b);
    }
    entry.name = Fonctions::PieceName("", fields.base, static_cast<int>(i + 1));
    entries.push_back(entry);
  }
  const std::string list = Fonctions::FormatChecksumList(entries);
  Require(entries.empty() || Fonctions::IsChecksumList(list, fields.base));
  Require(list.find('\r') == std::string::npos);
  const Fonctions::ChecksumListContent read =
      Fonctions::ReadChecksumList(list, fields.base, fields.count);
  if (entries.empty()) {
    Require(read.reading == ChecksumListReading::kNotAList);
    return;
  }
  Require(read.reading == ChecksumListReading::kThisSet);
  Require(read.digests.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Require(read.digests[i] == entries[i].digest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Fields fields = FieldsOf(input);
  ReadAnyText(input, fields);
  if (!input.empty()) {
    WriteAnyList(fields, input);
  }
  return 0;
}

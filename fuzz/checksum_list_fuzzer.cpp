// The checksum list BASE.000 is read from whatever file of that name lies beside a set. Whatever
// its bytes, it is read as a list exactly when it begins with the marker, and as this set's list
// only with one digest per piece; and any list the split writes, whatever the names in it, reads
// back with its digests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checksum_list.h"

namespace {

using Fonctions::ChecksumListReading;

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

// The input cut at its NUL bytes: a source name, then up to eight non-empty piece names.
struct Fields {
  std::string source;
  std::vector<std::string> names;
};

Fields FieldsOf(std::string_view input) {
  Fields fields;
  std::size_t end = input.find('\0');
  fields.source = input.substr(0, end);
  while (end != std::string_view::npos && fields.names.size() < 8) {
    input.remove_prefix(end + 1);
    end = input.find('\0');
    if (const std::string_view name = input.substr(0, end); !name.empty()) {
      fields.names.emplace_back(name);
    }
  }
  return fields;
}

void ReadAnyText(std::string_view text, std::vector<std::string> names) {
  const Fonctions::ChecksumListContent read = Fonctions::ReadChecksumList(text, names);
  Require((read.reading == ChecksumListReading::kNotAList) == !Fonctions::IsChecksumList(text));
  if (read.reading != ChecksumListReading::kThisSet) {
    Require(read.digests.empty());
    return;
  }
  Require(read.digests.size() == names.size());
  names.push_back("one more.001");
  Require(Fonctions::ReadChecksumList(text, names).reading == ChecksumListReading::kNotThisSet);
}

void WriteAnyList(const Fields& fields, std::string_view input) {
  std::vector<Fonctions::ChecksumEntry> entries;
  for (std::size_t i = 0; i < fields.names.size(); ++i) {
    Fonctions::ChecksumEntry entry;
    for (std::size_t b = 0; b < entry.digest.size(); ++b) {
      entry.digest[b] = static_cast<std::uint8_t>(input[(i * 32 + b) % input.size()] + i + b);
    }
    entry.name = fields.names[i];
    entries.push_back(entry);
  }
  const std::string list = Fonctions::FormatChecksumList(fields.source, entries);
  Require(Fonctions::IsChecksumList(list));
  Require(list.find('\r') == std::string::npos);
  const Fonctions::ChecksumListContent read = Fonctions::ReadChecksumList(list, fields.names);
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
  ReadAnyText(input, fields.names);
  if (!input.empty()) {
    WriteAnyList(fields, input);
  }
  return 0;
}

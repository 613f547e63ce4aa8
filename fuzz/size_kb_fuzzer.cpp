// The piece size typed after --taille. Whatever the bytes, the command line takes exactly the
// texts of decimal digits whose value lies from 1 to 2097151 KB, as the standard library reads
// them, and the size it takes, written out, reads back the same.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "arguments.h"

namespace {

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

std::optional<std::int32_t> Expected(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 2097151) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> sizeKB = morcelo_cli::ParseSizeKB(text);
  Require(sizeKB == Expected(text));
  if (sizeKB) {
    Require(morcelo_cli::ParseSizeKB(std::to_string(*sizeKB)) == sizeKB);
  }
  return 0;
}

#include "piece_header.h"

#include <algorithm>

#include "code_page.h"

namespace Fonctions {

namespace {

bool IsSafeInName(unsigned char byte) {
  constexpr std::string_view kForbidden = "/\\:*?\"<>|";
  return byte >= 0x20 && byte != 0x7F &&
         kForbidden.find(static_cast<char>(byte)) == kForbidden.npos;
}

// Whether ReadHeader takes the byte in the extension field. (Windows encodes a C1 control as the
// byte that its code page leaves undefined, which it then refuses to decode.)
bool IsReadBack(char byte) {
  return IsSafeInName(static_cast<unsigned char>(byte)) &&
         DecodeFromHeader(std::string_view(&byte, 1)).has_value();
}

}  // namespace

HeaderBytes HeaderText(std::string_view sExtensionField, int iCount) {
  std::string field = EncodeForHeader(sExtensionField);
  // A byte that ReadHeader refuses would make a set that its own join refuses.
  std::replace_if(
      field.begin(), field.end(), [](char c) { return !IsReadBack(c); }, '_');
  field.resize(3, ' ');
  const std::string count = std::to_string(1000 + std::clamp(iCount, 0, kMaxPieceCount)).substr(1);
  const std::string text = field + "  " + count;
  HeaderBytes header{};
  std::copy(text.begin(), text.end(), header.begin());
  return header;
}

std::optional<HeaderContent> ReadHeader(const HeaderBytes& header) {
  int count = 0;
  for (std::size_t i = 5; i < kHeaderSize; ++i) {
    if (header[i] < '0' || header[i] > '9') {
      return std::nullopt;
    }
    count = count * 10 + (header[i] - '0');
  }
  if (count == 0) {
    return std::nullopt;  // no split writes it (an empty source is refused): damage or forgery
  }
  std::string_view raw(reinterpret_cast<const char*>(header.data()), 4);
  while (!raw.empty() && raw.back() == ' ') {
    raw.remove_suffix(1);
  }
  if (!std::all_of(raw.begin(), raw.end(),
                   [](char c) { return IsSafeInName(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  std::optional<std::string> text = DecodeFromHeader(raw);
  if (!text) {
    return std::nullopt;
  }
  return HeaderContent{std::move(*text), count};
}

}  // namespace Fonctions

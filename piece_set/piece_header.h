// The 8-byte header at the start of piece 1: extension field, two spaces, three-digit count.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Fonctions {

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr int kMaxPieceCount = 999;
using HeaderBytes = std::array<unsigned char, kHeaderSize>;

// The header the split writes for a three-character extension field and a count of 1 to 999.
// A character that the code page cannot store, or that ReadHeader refuses (a separator,
// `: * ? " < > |`, a control byte, DEL), is stored as '_', so that ReadHeader takes every header
// written here.
HeaderBytes HeaderText(std::string_view sExtensionField, int iCount);

struct HeaderContent {
  std::string extensionText;  // UTF-8, trailing spaces removed
  int count;
};

// What a join takes from a header. Nothing when the count is not three ASCII digits, or when the
// extension text could steer the output name: a separator, a character Windows forbids in names,
// a control byte, or a byte the code page leaves undefined.
std::optional<HeaderContent> ReadHeader(const HeaderBytes& header);

}  // namespace Fonctions

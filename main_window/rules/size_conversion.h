// How the size text becomes a piece size, without regard to the regional settings (the test
// under them is each toolkit's own).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace window_rules {

// The number at the start of the text, blanks, tabs and line feeds skipped wherever they stand,
// only the point as decimal separator, taken to the nearest whole number (halfway to the even
// one). 0 when no digit is read; infinite when it does not fit a double.
double ToWholeNumber(std::u16string_view sText);

// The piece size in KB when the whole number lies in the range the engine takes.
std::optional<std::int32_t> ToSizeKB(double dWhole);

}  // namespace window_rules

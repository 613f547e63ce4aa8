// How the size text of Combo1 becomes a piece size: a test under the user's regional settings,
// then a conversion that ignores them (window_rules, shared with the Win32 window). No widget
// here, so that both are tested directly.
#pragma once

#include <QLocale>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace size_text {

// Whether the whole text, blanks before and after aside, reads as one number under locale:
// sign, digits, the locale's decimal and grouping separators, an optional exponent.
bool IsNumeric(QStringView sText, const QLocale& locale);

// The number at the start of the text, blanks, tabs and line feeds skipped wherever they stand,
// only the point as decimal separator, taken to the nearest whole number (halfway to the even
// one). 0 when no digit is read; infinite when it does not fit a double.
double ToWholeNumber(QStringView sText);

// The piece size in KB when the whole number lies in the range the engine takes.
std::optional<std::int32_t> ToSizeKB(double dWhole);

}  // namespace size_text

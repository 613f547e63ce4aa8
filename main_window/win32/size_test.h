// The numeric test of the size text, under regional settings, with the system's own parsing.
#pragma once

#include <string>

#include "win32_api.h"

namespace win32_window {

// Whether the whole text, blanks before and after aside, reads as one number under the locale:
// sign, digits, its decimal and grouping separators, an optional exponent.
bool IsNumeric(const std::wstring& sText, LCID locale = LOCALE_USER_DEFAULT);

}  // namespace win32_window

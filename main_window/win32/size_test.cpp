/*
 * Trims blanks from both ends, then counts the text as numeric when OLE Automation converts the
 * rest to a double under the given locale.
 */
#include "size_test.h"

#include <oleauto.h>

namespace win32_window {

bool IsNumeric(const std::wstring& sText, LCID locale) {
  const std::size_t first = sText.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) {
    return false;
  }
  const std::size_t last = sText.find_last_not_of(L" \t\r\n");
  std::wstring trimmed = sText.substr(first, last - first + 1);
  double value = 0;
  return SUCCEEDED(VarR8FromStr(trimmed.data(), locale, 0, &value));
}

}  // namespace win32_window

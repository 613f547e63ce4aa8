/*
 * Adapts Qt strings to the conversions of window_rules; only the numeric test depends on a locale.
 * The view handed on points at the caller's own characters.
 */
#include "size_text.h"

#include <string_view>

#include "size_conversion.h"

namespace size_text {

bool IsNumeric(QStringView sText, const QLocale& locale) {
  const QStringView trimmed = sText.trimmed();
  bool ok = false;
  locale.toDouble(trimmed, &ok);
  return ok;
}

double ToWholeNumber(QStringView sText) {
  return window_rules::ToWholeNumber(
      std::u16string_view(sText.utf16(), static_cast<std::size_t>(sText.size())));
}

std::optional<std::int32_t> ToSizeKB(double dWhole) {
  return window_rules::ToSizeKB(dWhole);
}

}  // namespace size_text

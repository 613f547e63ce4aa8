// The size text of the window's Combo1, any UTF-16 the user can type or paste. The numeric test
// never fails on it under any locale; the conversion gives a whole number (or an infinity), the
// same wherever blanks stand in the text; the size taken from it lies in the engine's range; and a
// text the command line takes as N KB is N KB in the window too.
#include <QLocale>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "arguments.h"
#include "piece_plan.h"
#include "size_text.h"

namespace {

void Require(bool property) {
  if (!property) {
    std::abort();
  }
}

QString WithoutBlanks(QString text) {
  text.remove(u' ');
  text.remove(u'\t');
  text.remove(u'\n');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes a UTF-16 unit, so that any QChar, lone surrogates included, can be reached.
  QString text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text += QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }

  static const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::French, QLocale::France),
                                     QLocale(QLocale::German, QLocale::Switzerland),
                                     QLocale(QLocale::Arabic, QLocale::Egypt)};
  for (const QLocale& locale : kLocales) {
    size_text::IsNumeric(text, locale);
  }

  const double whole = size_text::ToWholeNumber(text);
  Require(!std::isnan(whole));
  Require(std::isinf(whole) || whole == std::nearbyint(whole));
  Require(size_text::ToWholeNumber(WithoutBlanks(text)) == whole);

  const std::optional<std::int32_t> sizeKB = size_text::ToSizeKB(whole);
  if (sizeKB) {
    Require(*sizeKB >= Fonctions::kMinSizeKB && *sizeKB <= Fonctions::kMaxSizeKB);
    Require(*sizeKB == whole);
  }

  const QByteArray utf8 = text.toUtf8();
  const std::optional<std::int32_t> typed =
      morcelo_cli::ParseSizeKB(std::string_view(utf8.constData(), utf8.size()));
  if (typed) {
    Require(sizeKB == typed);
    Require(size_text::IsNumeric(text, QLocale::c()));
  }
  return 0;
}

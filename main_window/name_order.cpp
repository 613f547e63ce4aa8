#include "name_order.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace {

// The user's language; without one (the C locale, which orders by code), English, so that case
// and accents do not scatter the names.
QCollator NameCollator() {
  QLocale locale;
  if (locale.language() == QLocale::C) {
    locale = QLocale(QLocale::English);
  }
  return QCollator(locale);
}

}  // namespace

void SortByName(QStringList& names) {
  const QCollator collator = NameCollator();
  std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
}

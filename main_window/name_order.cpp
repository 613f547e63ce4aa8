/*
 * Orders names by a locale's collation, then by code units, so that only identical names tie.
 */
#include "name_order.h"

#include <QLocale>

QCollator NameCollator() {
  QLocale locale;
  if (locale.language() == QLocale::C) {
    locale = QLocale(QLocale::English);
  }
  return QCollator(locale);
}

bool NameBefore(const QCollator& collator, const QString& a, const QString& b) {
  const int order = collator.compare(a, b);
  return order != 0 ? order < 0 : a < b;
}

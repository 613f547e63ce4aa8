// The one order of names in the window's lists, folders and files alike: the user's language.
#pragma once

#include <QCollator>
#include <QString>

// The user's language; without one (the C locale, which orders by code), English, so that case
// and accents do not scatter the names.
QCollator NameCollator();

// Whether name a comes before b in that order; names that collate alike in a fixed order.
bool NameBefore(const QCollator& collator, const QString& a, const QString& b);

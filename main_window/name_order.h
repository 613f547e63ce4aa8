// The one order of names in the window's lists, folders and files alike: the user's language.
#pragma once

#include <QStringList>

// Sorts the names as the user's language orders them (without one, as English does); names that
// collate alike keep a fixed order.
void SortByName(QStringList& names);

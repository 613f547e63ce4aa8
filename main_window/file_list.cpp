#include "file_list.h"

#include <QCollator>
#include <QDir>
#include <QKeyEvent>
#include <QLocale>
#include <QStringList>
#include <algorithm>

#include "cut_text_tooltips.h"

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

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  CutTextToolTips::Install(this);
}

void FileList::SetFolder(const QString& sFolder) {
  clear();
  // Without QDir::Hidden and QDir::System, hidden files, devices, sockets and broken links stay
  // out.
  QStringList names = QDir(sFolder).entryList(QDir::Files, QDir::Unsorted);
  const QCollator collator = NameCollator();
  std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;  // names that collate alike, in a fixed order
  });
  addItems(names);
}

void FileList::keyPressEvent(QKeyEvent* event) {
  // With nothing selected, the first arrow selects the entry under the cursor (the first one, as
  // the list opens) instead of moving past it.
  const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
  if (arrow && event->modifiers() == Qt::NoModifier && selectedItems().isEmpty() && count() > 0) {
    setCurrentRow(currentRow() >= 0 ? currentRow() : 0);
    return;
  }
  QListWidget::keyPressEvent(event);
}

#include "file_list.h"

#include <QDir>
#include <QKeyEvent>
#include <QStringList>

#include "cut_text_tooltips.h"
#include "name_order.h"

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  CutTextToolTips::Install(this);
}

void FileList::SetFolder(const QString& sFolder) {
  clear();
  // Without QDir::Hidden and QDir::System, hidden files, devices, sockets and broken links stay
  // out.
  QStringList names = QDir(sFolder).entryList(QDir::Files, QDir::Unsorted);
  SortByName(names);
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

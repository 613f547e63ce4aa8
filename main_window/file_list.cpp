#include "file_list.h"

#include <QDir>
#include <QKeyEvent>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "cut_text_tooltips.h"
#include "file_names.h"
#include "name_order.h"

namespace {

constexpr int kNameRole = Qt::UserRole;

}  // namespace

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  CutTextToolTips::Install(this);
}

void FileList::SetFolder(const QString& sFolder) {
  clear();
  struct Entry {
    QString shown;
    QByteArray name;
  };
  std::vector<Entry> entries;
  for (QByteArray& name : file_names::VisibleFilesIn(sFolder)) {
    entries.push_back({file_names::Shown(name), std::move(name)});
  }
  const QCollator collator = NameCollator();
  std::sort(entries.begin(), entries.end(), [&collator](const Entry& a, const Entry& b) {
    return NameBefore(collator, a.shown, b.shown) ||
           (a.shown == b.shown && a.name < b.name);  // names shown alike: their bytes decide
  });
  for (const Entry& entry : entries) {
    auto* item = new QListWidgetItem(entry.shown, this);
    item->setData(kNameRole, entry.name);
  }
}

QByteArray FileList::NameOf(const QListWidgetItem* item) {
  return item->data(kNameRole).toByteArray();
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

#include "folder_list.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStringList>
#include <QStyle>

#include "name_order.h"

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPixels = 8;

bool CanList(const QString& sFolder) {
  const QFileInfo folder(sFolder);
#ifdef Q_OS_WIN
  return folder.isDir() && folder.isReadable();
#else
  return folder.isDir() && folder.isReadable() && folder.isExecutable();
#endif
}

// sFolder and its ancestors, the root first.
QStringList Chain(const QString& sFolder) {
  QStringList chain;
  QDir dir(sFolder);
  do {
    chain.prepend(dir.absolutePath());
  } while (dir.cdUp());
  return chain;
}

QString ShownName(const QString& sFolder) {
  const QFileInfo folder(sFolder);
  return folder.isRoot() ? QDir::toNativeSeparators(sFolder) : folder.fileName();
}

}  // namespace

FolderList::FolderList(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(kIndentPixels);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemDoubleClicked, this, &FolderList::Open);
}

bool FolderList::SetPath(const QString& sPath) {
  const QString path = QDir::cleanPath(QDir(sPath).absolutePath());
  if (!CanList(path)) {
    return false;
  }
  clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto addItem = [](QTreeWidgetItem* item, const QString& folder, const QIcon& icon) {
    item->setText(0, ShownName(folder));
    item->setIcon(0, icon);
    item->setData(0, kPathRole, folder);
    item->setToolTip(0, QDir::toNativeSeparators(folder));  // the list is narrow: names are cut
    return item;
  };
  QTreeWidgetItem* current = nullptr;
  for (const QString& folder : Chain(path)) {
    current = current ? new QTreeWidgetItem(current) : new QTreeWidgetItem(this);
    addItem(current, folder, openIcon);
  }
  const QDir dir(path);
  QStringList inside = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  SortByName(inside);
  for (const QString& name : inside) {
    addItem(new QTreeWidgetItem(current), dir.filePath(name), closedIcon);
  }
  expandAll();
  setCurrentItem(current);
  scrollToItem(current, QAbstractItemView::PositionAtTop);
  path_ = path;
  emit PathChanged();
  return true;
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Open(currentItem());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void FolderList::Open(const QTreeWidgetItem* item) {
  if (item) {
    SetPath(item->data(0, kPathRole).toString());
  }
}

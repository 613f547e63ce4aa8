/*
 * Shows a folder, its ancestors and its subfolders as one fully expanded tree. SetPath checks that
 * the folder can be listed, rebuilds all the items and emits PathChanged; a double click or Enter
 * comes back to it through Open, with the path kept in the item. Focus and selection changes go to
 * AccessibleFolderTree, whose item interfaces must be dropped before the items are deleted.
 */
#include "folder_list.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <vector>

#include "accessible_folder_tree.h"
#include "file_names.h"
#include "name_order.h"

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPixels = 8;

// sFolder (clean and absolute) and its ancestors, the root first. Off Windows by the text alone,
// so that a folder whose name is not text keeps its bytes.
QStringList Chain(const QString& sFolder) {
  QStringList chain;
#ifdef Q_OS_WIN
  QDir dir(sFolder);
  do {
    chain.prepend(dir.absolutePath());
  } while (dir.cdUp());
#else
  QString folder = sFolder;
  chain.prepend(folder);
  while (folder.size() > 1) {
    // In /home the last slash is at 0; keeping at least one character gives "/" instead of an
    // empty text, which also ends the loop.
    folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(u'/'), 1));
    chain.prepend(folder);
  }
#endif
  return chain;
}

bool IsRoot(const QString& sFolder) {
#ifdef Q_OS_WIN
  return QFileInfo(sFolder).isRoot();
#else
  return sFolder == u"/";
#endif
}

QString ShownName(const QString& sFolder) {
  return IsRoot(sFolder) ? QDir::toNativeSeparators(sFolder)
                         : file_names::Shown(sFolder.mid(sFolder.lastIndexOf(u'/') + 1));
}

// The folder's path joined with a name inside it.
QString Inside(const QString& sFolder, const QString& sName) {
  // A root already ends with a slash: "/" and "etc" give "/etc", not "//etc".
  return sFolder.endsWith(u'/') ? sFolder + sName : sFolder + u'/' + sName;
}

}  // namespace

FolderList::FolderList(QWidget* parent) : QTreeWidget(parent) {
  AccessibleFolderTree::InstallFactory();
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(kIndentPixels);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemDoubleClicked, this, &FolderList::Open);
}

bool FolderList::SetPath(const QString& sPath) {
  // Chain and Inside count on a clean absolute path: "/home/a/../b/" becomes "/home/b".
  const QString path = QDir::cleanPath(QDir(sPath).absolutePath());
  // Tested before anything is cleared, so a refused folder leaves the tree and path_ as they were
  // and emits nothing.
  if (!file_names::CanList(path)) {
    return false;
  }
  AccessibleFolderTree::ForgetItemsOf(this);
  clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto addItem = [](QTreeWidgetItem* item, const QString& folder, const QIcon& icon) {
    item->setText(0, ShownName(folder));
    item->setIcon(0, icon);
    // The shown text may have characters replaced, so the path to open is kept apart from it,
    // escapes included.
    item->setData(0, kPathRole, folder);
    // The list is narrow: names are cut.
    item->setToolTip(0, file_names::Shown(QDir::toNativeSeparators(folder)));
    return item;
  };
  // Each folder of the chain becomes the child of the one before it. After the loop this is the
  // folder itself, under which its subfolders go.
  QTreeWidgetItem* current = nullptr;
  for (const QString& folder : Chain(path)) {
    current = current ? new QTreeWidgetItem(current) : new QTreeWidgetItem(this);
    addItem(current, folder, openIcon);
  }
  std::vector<QString> inside;
  for (const QByteArray& name : file_names::VisibleFoldersIn(path)) {
    inside.push_back(file_names::FromNative(name));
  }
  const QCollator collator = NameCollator();
  // Names that differ only in bytes shown as U+FFFD look alike; their own text then decides, so
  // their order does not depend on how the system lists them.
  std::sort(inside.begin(), inside.end(), [&collator](const QString& a, const QString& b) {
    return NameBefore(collator, file_names::Shown(a), file_names::Shown(b)) ||
           (file_names::Shown(a) == file_names::Shown(b) && a < b);
  });
  for (const QString& name : inside) {
    addItem(new QTreeWidgetItem(current), Inside(path, name), closedIcon);
  }
  expandAll();
  setCurrentItem(current);
  scrollToItem(current, QAbstractItemView::PositionAtTop);
  // Set before the signal, so that a slot which asks for the path gets the new one.
  path_ = path;
  emit PathChanged();
  return true;
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // There may be no current item; Open ignores null.
    Open(currentItem());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void FolderList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // QTreeView's own version is passed over: it would announce the focus as a child number in Qt's
  // flat table, which does not fit the nested tree offered here.
  QAbstractItemView::currentChanged(current, previous);
  if (QAccessible::isActive() && hasFocus()) {
    AccessibleFolderTree::Announce(this, itemFromIndex(current), QAccessible::Focus);
  }
}

void FolderList::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  // QTreeView's version is passed over here too, for the same reason as in currentChanged.
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) {
    return;
  }
  for (const QModelIndex& index : selected.indexes()) {
    AccessibleFolderTree::Announce(this, itemFromIndex(index), QAccessible::SelectionAdd);
  }
}

void FolderList::Open(const QTreeWidgetItem* item) {
  if (item) {
    // The string is a copy that outlives the item. SetPath deletes the item when it succeeds, so
    // nothing may use it after this call.
    SetPath(item->data(0, kPathRole).toString());
  }
}

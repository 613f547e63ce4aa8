// What assistive technologies read of the folder list: a tree whose folders each lie under the
// folder that holds them, so that a folder's depth is its level, and no column header. Qt's own
// interface for a tree view is a flat table, every row at the same level, whose first child is
// the header, hidden or not.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QTreeWidget;
class QTreeWidgetItem;

class AccessibleFolderTree : public QAccessibleWidget {
 public:
  explicit AccessibleFolderTree(QTreeWidget* tree);
  ~AccessibleFolderTree() override;
  AccessibleFolderTree(const AccessibleFolderTree&) = delete;
  AccessibleFolderTree& operator=(const AccessibleFolderTree&) = delete;

  // Gives every FolderList this interface; once is enough.
  static void InstallFactory();
  // Before tree's items go: their interfaces go first.
  static void ForgetItemsOf(QTreeWidget* tree);
  // Tells assistive technologies that item has the focus, or is selected.
  static void Announce(QTreeWidget* tree, QTreeWidgetItem* item, QAccessible::Event event);

  // The top folders.
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // The interface of one of the tree's items, made once; nothing for none.
  QAccessibleInterface* ItemInterface(QTreeWidgetItem* item) const;
  QTreeWidget* tree() const;

 private:
  void ForgetItems();

  mutable QHash<QTreeWidgetItem*, QAccessible::Id> items_;
};

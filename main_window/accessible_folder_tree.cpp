/*
 * Lets assistive technologies walk a folder tree whose rows are neither widgets nor QObjects. The
 * factory gives a FolderList widget an AccessibleFolderTree, which makes an AccessibleFolder for
 * an item when first asked, registers it with Qt and keeps its id in items_. Lookups of a folder
 * go through ItemInterface, so an item keeps one interface until it is forgotten. The folders hold
 * raw item pointers: ForgetItemsOf has to run before a deleted item's interface can be queried,
 * and InstallFactory before the tree's interface is first requested.
 */
#include "accessible_folder_tree.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

// One folder of the tree: named by what the list shows, described by its full path (the
// tooltip), its children the folders inside it.
class AccessibleFolder : public QAccessibleInterface {
 public:
  AccessibleFolder(const AccessibleFolderTree* tree, QTreeWidgetItem* item)
      : tree_(tree), item_(item) {}

  // Follows the tree widget only: the deletion of an item goes unnoticed here.
  bool isValid() const override { return tree_->isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return tree_->window(); }
  QAccessibleInterface* parent() const override {
    QTreeWidgetItem* above = item_->parent();
    // A top-level item has no parent item, so the tree itself is the parent.
    return above ? tree_->ItemInterface(above) : const_cast<AccessibleFolderTree*>(tree_);
  }
  int childCount() const override { return item_->childCount(); }
  QAccessibleInterface* child(int index) const override {
    return tree_->ItemInterface(item_->child(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < item_->childCount(); ++i) {
      // Comparing pointers works because ItemInterface returns the same object for an item each
      // time.
      if (tree_->ItemInterface(item_->child(i)) == child) {
        return i;
      }
    }
    return -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text type) const override {
    switch (type) {
      case QAccessible::Name:
        return item_->text(0);
      case QAccessible::Description:
        return item_->toolTip(0);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QTreeWidget* tree = tree_->tree();
    const QRect shown = tree->visualItemRect(item_);
    // visualItemRect is relative to the viewport, while accessibility clients expect screen
    // coordinates.
    return QRect(tree->viewport()->mapToGlobal(shown.topLeft()), shown.size());
  }
  QAccessible::Role role() const override { return QAccessible::TreeItem; }
  QAccessible::State state() const override {
    QTreeWidget* tree = tree_->tree();
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    state.selected = item_->isSelected();
    state.active = tree->currentItem() == item_;
    // An item stays current when the tree loses the keyboard, so focus needs both.
    state.focused = state.active && tree->hasFocus();
    state.expanded = item_->childCount() > 0;
    state.invisible = tree->visualItemRect(item_).isEmpty();
    return state;
  }

 private:
  const AccessibleFolderTree* tree_;
  QTreeWidgetItem* item_;
};

QAccessibleInterface* FolderTreeFactory(const QString& className, QObject* object) {
  // Qt offers the names of the object's class and then of its bases, so the match is by
  // meta-object name; the cast relies on that class deriving from QTreeWidget.
  if (className == QLatin1String("FolderList") && object && object->isWidgetType()) {
    return new AccessibleFolderTree(static_cast<QTreeWidget*>(object));
  }
  return nullptr;
}

AccessibleFolderTree* OfTree(QTreeWidget* tree) {
  // Null when the tree has some other interface, as when it was queried before the factory was
  // installed; both callers check for it.
  return dynamic_cast<AccessibleFolderTree*>(QAccessible::queryAccessibleInterface(tree));
}

}  // namespace

AccessibleFolderTree::AccessibleFolderTree(QTreeWidget* tree)
    : QAccessibleWidget(tree, QAccessible::Tree) {}

AccessibleFolderTree::~AccessibleFolderTree() {
  // The folders point back to this tree, so they must not outlive it in Qt's registry.
  ForgetItems();
}

void AccessibleFolderTree::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(FolderTreeFactory);
    return true;
  }();
  (void)installed;
}

void AccessibleFolderTree::ForgetItemsOf(QTreeWidget* tree) {
  if (AccessibleFolderTree* accessible = OfTree(tree)) {
    accessible->ForgetItems();
  }
}

void AccessibleFolderTree::Announce(QTreeWidget* tree, QTreeWidgetItem* item,
                                    QAccessible::Event event) {
  AccessibleFolderTree* accessible = OfTree(tree);
  QAccessibleInterface* folder = accessible ? accessible->ItemInterface(item) : nullptr;
  // With no interface for the tree, or a null item, nothing is announced.
  if (folder) {
    QAccessibleEvent announced(folder, event);
    QAccessible::updateAccessibility(&announced);
  }
}

QTreeWidget* AccessibleFolderTree::tree() const {
  return static_cast<QTreeWidget*>(widget());
}

void AccessibleFolderTree::ForgetItems() {
  for (const QAccessible::Id id : std::as_const(items_)) {
    // Deletes the interface along with its id, so the ids left in the map are stale until it is
    // cleared.
    QAccessible::deleteAccessibleInterface(id);
  }
  items_.clear();
}

QAccessibleInterface* AccessibleFolderTree::ItemInterface(QTreeWidgetItem* item) const {
  if (!item) {
    return nullptr;
  }
  const auto found = items_.constFind(item);
  if (found != items_.constEnd()) {
    return QAccessible::accessibleInterface(*found);
  }
  QAccessibleInterface* folder = new AccessibleFolder(this, item);
  // Registering hands the interface over to Qt, which keeps it until ForgetItems deletes it
  // through this id.
  items_.insert(item, QAccessible::registerAccessibleInterface(folder));
  return folder;
}

int AccessibleFolderTree::childCount() const {
  return tree()->topLevelItemCount();
}

QAccessibleInterface* AccessibleFolderTree::child(int index) const {
  // An index out of range gives a null item, hence a null interface.
  return ItemInterface(tree()->topLevelItem(index));
}

int AccessibleFolderTree::indexOfChild(const QAccessibleInterface* child) const {
  for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
    if (ItemInterface(tree()->topLevelItem(i)) == child) {
      return i;
    }
  }
  // Also the answer for a folder deeper in the tree, whose index its own parent gives.
  return -1;
}

QAccessibleInterface* AccessibleFolderTree::childAt(int x, int y) const {
  const QPoint inside = tree()->viewport()->mapFromGlobal(QPoint(x, y));
  // itemAt finds items at any depth, and gives null over empty space, which ItemInterface passes
  // on.
  return ItemInterface(tree()->itemAt(inside));
}

QAccessibleInterface* AccessibleFolderTree::focusChild() const {
  return tree()->hasFocus() ? ItemInterface(tree()->currentItem()) : nullptr;
}

// Dir1: the current folder with its ancestors up to the root and the folders directly inside it,
// as an indented list. Highlighting a folder leaves the path alone; opening it (double-click or
// Enter) sets it.
#pragma once

#include <QString>
#include <QTreeWidget>

class FolderList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit FolderList(QWidget* parent = nullptr);

  // A full folder path in Qt's form, without a trailing separator except at a root.
  QString Path() const { return path_; }
  // Shows sPath and notifies the change, also when it is the path already shown, so that
  // opening the shown folder again re-reads it. False, and nothing changed, when the folder
  // cannot be listed.
  bool SetPath(const QString& sPath);

 signals:
  void PathChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Not QTreeView's, whose events name an item by its row in a flat table under a header: the
  // folder's own, as assistive technologies see the list.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  // No expand arrows: the list only shows the indentation of each level.
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

 private:
  void Open(const QTreeWidgetItem* item);

  QString path_;
};

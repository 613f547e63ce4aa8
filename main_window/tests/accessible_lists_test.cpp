// What assistive technologies learn of the folder tree and the drive list, through the interfaces
// QAccessible gives them: each folder under the folder that holds it, with no column header, and
// the focus on a folder as that folder; the drive shown, as the program or the user changes it.
// (Offscreen, Qt sends assistive technologies no events: these are the answers they get.)
#include <QAccessible>
#include <QDir>
#include <QTest>
#include <QTreeWidget>
#include <vector>

#include "drive_list.h"
#include "folder_list.h"
#include "form1_fixture.h"

namespace {

// Folders above the tree's own interface: 1 for a top folder.
int LevelOf(QAccessibleInterface* folder) {
  int level = 0;
  for (QAccessibleInterface* at = folder; at && at->role() == QAccessible::TreeItem;
       at = at->parent()) {
    ++level;
  }
  return level;
}

}  // namespace

class AccessibleListsTest : public QObject, private WindowOnFolder {
  Q_OBJECT

 private slots:
  void init() { newFolder(); }
  void cleanup() { recording_.reset(); }
  void foldersLieUnderTheFolderThatHoldsThem();
  void theFocusedFolderIsTold();
  void theDriveShownIsTold();
};

void AccessibleListsTest::foldersLieUnderTheFolderThatHoldsThem() {
  QVERIFY(QDir(folder_).mkdir(QStringLiteral("abricot")));
  QVERIFY(QDir(folder_).mkdir(QStringLiteral("zèbres")));
  openWindow();
  auto* dir1 = recording_->control<FolderList>("Dir1");
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(dir1);
  QCOMPARE(tree->role(), QAccessible::Tree);
  QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("Dossiers"));
  // One top folder, the root, and no header beside it.
  QCOMPARE(tree->childCount(), 1);
  QCOMPARE(tree->child(0)->role(), QAccessible::TreeItem);
  QCOMPARE(tree->child(0)->text(QAccessible::Name), QDir::toNativeSeparators(QDir::rootPath()));

  // Down the chain of open folders to the one shown, each one level deeper.
  const QStringList parts = folder_.split(u'/', Qt::SkipEmptyParts);
  QAccessibleInterface* at = tree->child(0);
  for (int depth = 0; depth < parts.size(); ++depth) {
    QCOMPARE(LevelOf(at), depth + 1);
    QCOMPARE(at->childCount(), 1);
    QAccessibleInterface* next = at->child(0);
    QCOMPARE(next->parent(), at);
    QCOMPARE(at->indexOfChild(next), 0);
    QCOMPARE(next->text(QAccessible::Name), parts[depth]);
    at = next;
  }
  QCOMPARE(LevelOf(at), int(parts.size()) + 1);
  QCOMPARE(at->childCount(), 2);
  QCOMPARE(at->text(QAccessible::Name), QStringLiteral("Données"));
  QVERIFY(at->state().expanded);
  QCOMPARE(at->child(0)->text(QAccessible::Name), QStringLiteral("abricot"));
  QCOMPARE(at->child(1)->text(QAccessible::Name), QStringLiteral("zèbres"));
  QCOMPARE(LevelOf(at->child(1)), int(parts.size()) + 2);
  QCOMPARE(at->child(1)->role(), QAccessible::TreeItem);
  QCOMPARE(at->child(1)->text(QAccessible::Description),
           QDir::toNativeSeparators(path(QStringLiteral("zèbres"))));
  QVERIFY(at->state().active);  // the current folder
  QCOMPARE(at->child(1)->childCount(), 0);

  // Opening a folder gives a tree of its own, the folders of the last one gone.
  pointAt(path(QStringLiteral("abricot")));
  QAccessibleInterface* root = tree->child(0);
  QVERIFY(root->isValid());
  QAccessibleInterface* last = root;
  while (last->childCount() > 0) {
    last = last->child(0);
  }
  QCOMPARE(last->text(QAccessible::Name), QStringLiteral("abricot"));
  QCOMPARE(LevelOf(last), int(parts.size()) + 2);
}

void AccessibleListsTest::theFocusedFolderIsTold() {
  QVERIFY(QDir(folder_).mkdir(QStringLiteral("abricot")));
  openWindow();
  auto* dir1 = recording_->control<FolderList>("Dir1");
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(dir1);
  dir1->setFocus();
  QTRY_VERIFY(dir1->hasFocus());
  QTest::keyClick(dir1, Qt::Key_Down);
  QCOMPARE(dir1->currentItem()->text(0), QStringLiteral("abricot"));
  QAccessibleInterface* focused = tree->focusChild();
  QVERIFY(focused);
  QCOMPARE(focused->role(), QAccessible::TreeItem);
  QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("abricot"));
  QVERIFY(focused->state().focused);
  QVERIFY(!focused->parent()->state().focused);
  QCOMPARE(tree->childAt(focused->rect().center().x(), focused->rect().center().y()), focused);
  // Elsewhere, no folder has it.
  recording_->control<QWidget>("File1")->setFocus();
  QTRY_VERIFY(!dir1->hasFocus());
  QVERIFY(!tree->focusChild());
  QVERIFY(!focused->state().focused);
}

void AccessibleListsTest::theDriveShownIsTold() {
  openWindow();
  auto* drive1 = recording_->control<DriveList>("Drive1");
  const QString other = temp_->path();
  drive1->SetDrives({QDir::rootPath(), other});
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(drive1);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Lecteur"));
  // The drive shown, whoever chose it: the program at the start, for a folder given, after a
  // drive that could not be read, or the user.
  const auto shows = [accessible](const QString& sRoot) {
    const QString drive = QDir::toNativeSeparators(sRoot);
    return accessible->text(QAccessible::Value) == drive &&
           accessible->text(QAccessible::Description) == drive;
  };
  QVERIFY(shows(drive1->Drive()));
  drive1->ShowDriveOf(other);
  QVERIFY(shows(other));
  drive1->ShowDriveOf(QDir::rootPath());
  QVERIFY(shows(QDir::rootPath()));
  drive1->setFocus();
  QTRY_VERIFY(drive1->hasFocus());
  QTest::keyClick(drive1, Qt::Key_Down);
  QCOMPARE(drive1->Drive(), other);
  QVERIFY(shows(other));
  drive1->ShowPrevious();
  QVERIFY(shows(QDir::rootPath()));
}

QTEST_MAIN(AccessibleListsTest)
#include "accessible_lists_test.moc"

// Browsing: opening folders in Dir1 re-reads File1 and clears its selection; nothing else does.
// Choosing a drive moves both lists; an unreadable drive changes nothing.
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "drive_list.h"
#include "folder_list.h"
#include "form1_fixture.h"

class BrowsingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void openingFoldersReReadsTheFiles();
  void highlightingAFolderChangesNothing();
  void subfoldersAndPaths();
  void choosingADrive();
  void anUnreadableDriveChangesNothing();

 private:
  QString folder(const QString& sName = {}) const {
    return sName.isEmpty() ? temp_->path() : temp_->filePath(sName);
  }

  std::unique_ptr<QTemporaryDir> temp_;
};

static QStringList Entries(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) {
    names << list->item(i)->text();
  }
  return names;
}

static QTreeWidgetItem* ItemOf(const FolderList* dir1, const QString& sName) {
  const QList<QTreeWidgetItem*> found =
      dir1->findItems(sName, Qt::MatchExactly | Qt::MatchRecursive);
  return found.size() == 1 ? found.front() : nullptr;
}

static void SelectFile(QListWidget* file1, const QString& sName) {
  const QList<QListWidgetItem*> found = file1->findItems(sName, Qt::MatchExactly);
  QVERIFY(found.size() == 1);
  QTest::mouseClick(file1->viewport(), Qt::LeftButton, {},
                    file1->visualItemRect(found.front()).center());
  QVERIFY(found.front()->isSelected());
}

void BrowsingTest::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  QVERIFY(QDir(folder()).mkpath(QStringLiteral("Sub/Deeper")));
  QVERIFY(QDir(folder()).mkpath(QStringLiteral(".cache")));
  QVERIFY(QDir(folder()).mkpath(QStringLiteral("autre")));
  WriteFile(folder(QStringLiteral("b.txt")), "b");
  WriteFile(folder(QStringLiteral("A.txt")), "a");
  WriteFile(folder(QStringLiteral(".hidden")), "h");
  WriteFile(folder(QStringLiteral("Sub/inside.bin")), "i");
}

void BrowsingTest::openingFoldersReReadsTheFiles() {
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  auto* dir1 = recording.control<FolderList>("Dir1");
  auto* file1 = recording.control<QListWidget>("File1");

  QVERIFY(dir1->SetPath(folder()));
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt"}));
  SelectFile(file1, QStringLiteral("b.txt"));

  // A file written now shows only after the next change of folder.
  WriteFile(folder(QStringLiteral("c.txt")), "c");
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt"}));

  // Double-click opens a folder (a press and a release come before the double-click).
  QTreeWidgetItem* sub = ItemOf(dir1, QStringLiteral("Sub"));
  QVERIFY(sub);
  const QPoint at = dir1->visualItemRect(sub).center();
  QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(dir1->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(dir1->Path(), folder(QStringLiteral("Sub")));
  QCOMPARE(Entries(file1), QStringList({"inside.bin"}));
  QVERIFY(file1->selectedItems().isEmpty());

  // Enter opens the highlighted folder: back up one level.
  dir1->setFocus();
  dir1->setCurrentItem(ItemOf(dir1, QDir(folder()).dirName()));
  QTest::keyClick(dir1, Qt::Key_Return);
  QCOMPARE(dir1->Path(), folder());
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt", "c.txt"}));
  QVERIFY(file1->selectedItems().isEmpty());
  QVERIFY(recording.messages().isEmpty());
}

void BrowsingTest::highlightingAFolderChangesNothing() {
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  auto* dir1 = recording.control<FolderList>("Dir1");
  auto* file1 = recording.control<QListWidget>("File1");
  QVERIFY(dir1->SetPath(folder()));
  SelectFile(file1, QStringLiteral("A.txt"));

  QTreeWidgetItem* sub = ItemOf(dir1, QStringLiteral("Sub"));
  QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, dir1->visualItemRect(sub).center());
  QTest::keyClick(dir1, Qt::Key_Down);
  QVERIFY(dir1->currentItem() != nullptr);
  QCOMPARE(dir1->Path(), folder());
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt"}));
  QCOMPARE(file1->selectedItems().size(), 1);
}

void BrowsingTest::subfoldersAndPaths() {
  RecordingForm recording;
  auto* dir1 = recording.control<FolderList>("Dir1");
  QVERIFY(dir1->SetPath(folder() + QStringLiteral("/Sub/../")));
  QCOMPARE(dir1->Path(), folder());  // no trailing separator

  QTreeWidgetItem* current = dir1->currentItem();
  QCOMPARE(current->text(0), QDir(folder()).dirName());
  QStringList inside;
  for (int i = 0; i < current->childCount(); ++i) {
    inside << current->child(i)->text(0);
    QCOMPARE(current->child(i)->childCount(), 0);  // only the folders directly inside
  }
  QCOMPARE(inside, QStringList({"autre", "Sub"}));  // no hidden folder

  QVERIFY(dir1->SetPath(QDir::rootPath()));
  QCOMPARE(dir1->Path(), QDir::rootPath());  // a root keeps its separator

  // A folder that cannot be listed is not opened.
  QVERIFY(!dir1->SetPath(folder(QStringLiteral("missing"))));
  QCOMPARE(dir1->Path(), QDir::rootPath());
}

void BrowsingTest::choosingADrive() {
  RecordingForm recording;
  auto* drive1 = recording.control<DriveList>("Drive1");
  auto* dir1 = recording.control<FolderList>("Dir1");
  auto* file1 = recording.control<QListWidget>("File1");
  drive1->SetDrives({QDir::rootPath(), folder(QStringLiteral("Sub"))});
  QCOMPARE(drive1->Drive(), QDir::rootPath());  // the drive of the current folder

  drive1->setCurrentIndex(1);
  QCOMPARE(dir1->Path(), folder(QStringLiteral("Sub")));
  QCOMPARE(Entries(file1), QStringList({"inside.bin"}));
  QVERIFY(file1->selectedItems().isEmpty());

  // The drive that holds the process's current folder opens on that folder.
  drive1->setCurrentIndex(0);
  QCOMPARE(dir1->Path(), QDir::currentPath());
}

void BrowsingTest::anUnreadableDriveChangesNothing() {
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  auto* drive1 = recording.control<DriveList>("Drive1");
  auto* dir1 = recording.control<FolderList>("Dir1");
  auto* file1 = recording.control<QListWidget>("File1");
  drive1->SetDrives({QDir::rootPath(), folder(), folder(QStringLiteral("no medium"))});
  drive1->setCurrentIndex(1);
  QCOMPARE(dir1->Path(), folder());
  SelectFile(file1, QStringLiteral("b.txt"));

  drive1->setCurrentIndex(2);
  QCOMPARE(drive1->currentIndex(), 1);
  QCOMPARE(dir1->Path(), folder());
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt"}));
  QCOMPARE(file1->selectedItems().size(), 1);

  // The drive shown before is the one to go back to, also after a second refusal.
  drive1->setCurrentIndex(2);
  QCOMPARE(drive1->currentIndex(), 1);
  QVERIFY(recording.messages().isEmpty());
}

QTEST_MAIN(BrowsingTest)
#include "browsing_test.moc"

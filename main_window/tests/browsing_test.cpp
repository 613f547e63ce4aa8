// Browsing: opening folders in Dir1 re-reads File1 and clears its selection; nothing else does.
// Choosing a drive moves both lists; an unreadable drive changes nothing. A file or folder given
// to the window (program argument, drop) opens its folder. The arrows in File1, the order of its
// names, and the names cut by the narrow lists.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include "drive_list.h"
#include "folder_list.h"
#include "form1_fixture.h"

// Each test builds its own RecordingForm, finds the real widgets by name, acts on them and checks
// what the lists then show. Qt Test calls init before each test and each data row, so nothing
// written to the scratch folder by one reaches the next.
class BrowsingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void openingFoldersReReadsTheFiles();
  void highlightingAFolderChangesNothing();
  void subfoldersAndPaths();
  void choosingADrive();
  void anUnreadableDriveChangesNothing();
  void openingAFileOrFolder_data();
  void openingAFileOrFolder();
  void dropsOfSeveralOrNoFiles();
  void firstArrowInFile1_data();
  void firstArrowInFile1();
  void namesInTheOrderOfTheLanguage_data();
  void namesInTheOrderOfTheLanguage();
  void cutNamesAsToolTips();
  void aCutDriveShowsForTheKeyboard();

 private:
  // The scratch folder itself when no name is given, otherwise the path of that name under it,
  // whether or not it exists.
  QString folder(const QString& sName = {}) const {
    return sName.isEmpty() ? temp_->path() : temp_->filePath(sName);
  }

  // Replaced by each init; the QTemporaryDir let go removes its folder from the disk.
  std::unique_ptr<QTemporaryDir> temp_;
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
static QStringList Entries(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) {
    names << list->item(i)->text();
  }
  return names;
}

// Searches the whole tree, not just its top level. A name found twice gives null like a missing
// one, so a test never acts on the wrong folder.
static QTreeWidgetItem* ItemOf(const FolderList* dir1, const QString& sName) {
  const QList<QTreeWidgetItem*> found =
      dir1->findItems(sName, Qt::MatchExactly | Qt::MatchRecursive);
  return found.size() == 1 ? found.front() : nullptr;
}

// Selects by a real click at the centre of the entry, so the entry must be laid out in a shown
// window. QVERIFY returns only from the function it stands in: a failure here marks the test as
// failed, but the caller runs on.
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
  // "autre" and "Sub" tell the two ways of sorting apart: by character code "Sub" would come
  // first, by letter "autre" does.
  QVERIFY(QDir(folder()).mkpath(QStringLiteral("autre")));
  WriteFile(folder(QStringLiteral("b.txt")), "b");
  WriteFile(folder(QStringLiteral("A.txt")), "a");
  WriteFile(folder(QStringLiteral(".hidden")), "h");
  WriteFile(folder(QStringLiteral("Sub/inside.bin")), "i");
}

void BrowsingTest::openingFoldersReReadsTheFiles() {
  RecordingForm recording;
  recording.form().show();
  // The clicks below are aimed at item rectangles, which need a window that is on screen and laid
  // out.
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
  // Worked out once, before anything opens, so that sub is not used after the tree has changed.
  const QPoint at = dir1->visualItemRect(sub).center();
  QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(dir1->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(dir1->Path(), folder(QStringLiteral("Sub")));
  QCOMPARE(Entries(file1), QStringList({"inside.bin"}));
  // b.txt was selected above; opening another folder must leave no selection behind.
  QVERIFY(file1->selectedItems().isEmpty());

  // Enter opens the highlighted folder: back up one level.
  dir1->setFocus();
  // The tree still holds the folder above the open one, so it is found by the last part of its
  // path. Making it current only highlights it; Enter is what opens it.
  dir1->setCurrentItem(ItemOf(dir1, QDir(folder()).dirName()));
  QTest::keyClick(dir1, Qt::Key_Return);
  QCOMPARE(dir1->Path(), folder());
  // c.txt, written while this folder was open, appears now, which shows that the folder was read
  // again rather than remembered.
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt", "c.txt"}));
  QVERIFY(file1->selectedItems().isEmpty());
  QVERIFY(recording.messages().isEmpty());
}

// The counterpart of the test above: a single click and an arrow key move the highlight in Dir1,
// while the open folder, its files and the selected file stay as they were.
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
  // Asks only that some folder is highlighted; which one the arrow reaches does not matter here.
  QVERIFY(dir1->currentItem() != nullptr);
  QCOMPARE(dir1->Path(), folder());
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt"}));
  QCOMPARE(file1->selectedItems().size(), 1);
}

void BrowsingTest::subfoldersAndPaths() {
  RecordingForm recording;
  auto* dir1 = recording.control<FolderList>("Dir1");
  // A path with a detour and a slash at the end: Path() must give its clean form, since the tests
  // compare paths as text.
  QVERIFY(dir1->SetPath(folder() + QStringLiteral("/Sub/../")));
  QCOMPARE(dir1->Path(), folder());  // no trailing separator

  QTreeWidgetItem* current = dir1->currentItem();
  // The open folder is the current item, so its children are the folders inside it.
  QCOMPARE(current->text(0), QDir(folder()).dirName());
  QStringList inside;
  for (int i = 0; i < current->childCount(); ++i) {
    inside << current->child(i)->text(0);
    // Sub holds Deeper on the disk, so its having no child here shows that the tree looks one
    // level down and no further.
    QCOMPARE(current->child(i)->childCount(), 0);  // only the folders directly inside
  }
  QCOMPARE(inside, QStringList({"autre", "Sub"}));  // no hidden folder

  QVERIFY(dir1->SetPath(QDir::rootPath()));
  // Cutting the separator off "/" would leave an empty path.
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
  // Sub stands for a second drive, so the test needs none from the machine it runs on.
  drive1->SetDrives({QDir::rootPath(), folder(QStringLiteral("Sub"))});
  QCOMPARE(drive1->Drive(), QDir::rootPath());  // the drive of the current folder

  // Changing the index by program counts as a choice: Dir1 moves to the drive, and File1 follows
  // Dir1.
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
  // The last entry names a folder that init does not create, so opening it fails as it would for a
  // drive that cannot be read.
  drive1->SetDrives({QDir::rootPath(), folder(), folder(QStringLiteral("no medium"))});
  drive1->setCurrentIndex(1);
  QCOMPARE(dir1->Path(), folder());
  SelectFile(file1, QStringLiteral("b.txt"));

  drive1->setCurrentIndex(2);
  // Index 1 and not 0: the box returns to the last drive that opened, not to the first of the
  // list.
  QCOMPARE(drive1->currentIndex(), 1);
  QCOMPARE(dir1->Path(), folder());
  QCOMPARE(Entries(file1), QStringList({"A.txt", "b.txt"}));
  QCOMPARE(file1->selectedItems().size(), 1);

  // The drive shown before is the one to go back to, also after a second refusal.
  drive1->setCurrentIndex(2);
  // Had the refused entry been remembered as the drive shown before, this would be 2.
  QCOMPARE(drive1->currentIndex(), 1);
  QVERIFY(recording.messages().isEmpty());
}

void BrowsingTest::openingAFileOrFolder_data() {
  QTest::addColumn<bool>("dropped");    // otherwise given as the program's argument
  QTest::addColumn<QString>("given");   // under the scratch folder
  QTest::addColumn<QString>("folder");  // shown afterwards; empty: as it was
  QTest::addColumn<QString>("selected");

  // Four cases, each given once as an argument and once as a drop: eight rows.
  for (const bool dropped : {false, true}) {
    const char* how = dropped ? "dropped" : "argument";
    QTest::addRow("%s: a file", how) << dropped << "Sub/inside.bin"
                                     << "Sub"
                                     << "inside.bin";
    QTest::addRow("%s: a folder", how) << dropped << "Sub/Deeper"
                                       << "Sub/Deeper"
                                       << "";
    // "." stands for the scratch folder itself. It opens, but File1 does not list hidden files, so
    // nothing is selected.
    QTest::addRow("%s: a hidden file", how) << dropped << ".hidden"
                                            << "."
                                            << "";
    // Sub exists, yet a missing file in it must not open it: the empty folder column tells the
    // test to expect a refusal and unchanged lists.
    QTest::addRow("%s: a missing file", how) << dropped << "Sub/missing.bin"
                                             << ""
                                             << "";
  }
}

void BrowsingTest::openingAFileOrFolder() {
  QFETCH(bool, dropped);
  QFETCH(QString, given);
  // This local hides the member function of the same name, hence the this-> in the calls below.
  QFETCH(QString, folder);
  QFETCH(QString, selected);

  RecordingForm recording;
  Form1& form = recording.form();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* drive1 = recording.control<DriveList>("Drive1");
  auto* dir1 = recording.control<FolderList>("Dir1");
  auto* file1 = recording.control<QListWidget>("File1");
  // The scratch folder as a drive of its own, so that the drive list has to follow.
  drive1->SetDrives({QDir::rootPath(), this->folder()});
  const QString pathBefore = dir1->Path();
  const QStringList filesBefore = Entries(file1);
  int driveChanges = 0;
  connect(drive1, &DriveList::DriveChanged, [&driveChanges] { ++driveChanges; });

  const QString path = this->folder(given);
  if (dropped) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    // Accepting the drag tells the user that a drop will work, so it has to agree with what the
    // drop then does.
    QCOMPARE(enter.isAccepted(), !folder.isEmpty());
    // Sent even when the drag was refused, to check that the drop by itself changes nothing
    // either.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
  } else {
    QCOMPARE(form.OpenPath(path), !folder.isEmpty());
  }

  // The drive list has to follow the folder without emitting DriveChanged, which stands for a
  // choice of drive.
  QCOMPARE(driveChanges, 0);
  if (folder.isEmpty()) {
    QCOMPARE(dir1->Path(), pathBefore);
    QCOMPARE(Entries(file1), filesBefore);
    QCOMPARE(drive1->Drive(), QDir::rootPath());
  } else {
    // cleanPath turns the "." row into the plain scratch folder, the form Path() gives.
    QCOMPARE(dir1->Path(), QDir::cleanPath(this->folder(folder)));
    // On Unix the root holds the scratch folder too, so the closer of the two drives must win.
    QCOMPARE(drive1->Drive(), this->folder());
    QCOMPARE(dir1->currentItem()->text(0), QDir(dir1->Path()).dirName());
  }
  const QList<QListWidgetItem*> chosen = file1->selectedItems();
  QCOMPARE(chosen.isEmpty() ? QString() : chosen.front()->text(), selected);
  QVERIFY(recording.messages().isEmpty());
}

// A drop counts only when it brings exactly one local file. Two files, a path given as plain text
// and a web address are each refused as the drag enters and ignored when dropped. The events go
// straight to the form, so it need not be shown.
void BrowsingTest::dropsOfSeveralOrNoFiles() {
  RecordingForm recording;
  Form1& form = recording.form();
  const QString pathBefore = recording.control<FolderList>("Dir1")->Path();
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(folder(QStringLiteral("A.txt"))),
               QUrl::fromLocalFile(folder(QStringLiteral("b.txt")))});
  QMimeData text;
  // The path of a file that exists, so the refusal comes from the kind of data and not from a
  // missing file.
  text.setText(folder(QStringLiteral("A.txt")));
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/A.txt"))});
  for (const QMimeData* data : {&two, &text, &remote}) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(recording.control<FolderList>("Dir1")->Path(), pathBefore);
  }
}

void BrowsingTest::firstArrowInFile1_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Down") << int(Qt::Key_Down);
  QTest::newRow("Up") << int(Qt::Key_Up);
}

// With nothing selected, the first arrow picks the first file whichever way it points, so both
// rows expect A.txt.
void BrowsingTest::firstArrowInFile1() {
  QFETCH(int, key);
  WriteFile(folder(QStringLiteral("c.txt")), "c");
  RecordingForm recording;
  recording.form().show();
  // Active and not merely exposed: the keyboard focus, which Tab moves below, goes to the active
  // window.
  QVERIFY(QTest::qWaitForWindowActive(&recording.form()));
  auto* dir1 = recording.control<FolderList>("Dir1");
  auto* file1 = recording.control<QListWidget>("File1");
  // The second round starts with b.txt selected by the first, which shows that opening the folder
  // again brings the rule back.
  for (int round = 0; round < 2; ++round) {
    // Into the list with Tab, as a user does, on a folder just opened.
    QVERIFY(dir1->SetPath(folder()));
    dir1->setFocus();
    QTest::keyClick(dir1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), file1);
    QTest::keyClick(file1, Qt::Key(key));
    QCOMPARE(file1->selectedItems().size(), 1);
    QCOMPARE(file1->selectedItems().front()->text(), QStringLiteral("A.txt"));
    // From there the arrows move as usual.
    QTest::keyClick(file1, Qt::Key_Down);
    QTest::keyClick(file1, Qt::Key_Down);
    // Two steps down from A.txt pass b.txt and end on c.txt, the last of the three files.
    QCOMPARE(file1->selectedItems().front()->text(), QStringLiteral("c.txt"));
    QTest::keyClick(file1, Qt::Key_Up);
    QCOMPARE(file1->selectedItems().front()->text(), QStringLiteral("b.txt"));
  }
}

void BrowsingTest::namesInTheOrderOfTheLanguage_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QStringList>("names");  // in the expected order

  // Letters decide before case and accents: "Eau", "éclair", "Ecole" follow a, c-l, c-o after the
  // E. By character code the capitals would lead and the accented names end the list.
  const QStringList latin = {"abc",  "Eau",  "éclair", "Ecole", "été",
                             "Être", "ours", "Zèbre",  "Zoo"};
  QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << latin;
  // The C locale would suggest an order by character code; the same order as for French is
  // expected instead.
  QTest::newRow("no language chosen (C)") << QLocale::c() << latin;
  QTest::newRow("German: ö with o")
      << QLocale(QLocale::German, QLocale::Germany) << QStringList{"ol", "öl", "zon"};
  // The same three names as in the German row in another order, so no fixed order can pass both.
  QTest::newRow("Swedish: ö after z")
      << QLocale(QLocale::Swedish, QLocale::Sweden) << QStringList{"ol", "zon", "öl"};
}

void BrowsingTest::namesInTheOrderOfTheLanguage() {
  QFETCH(QLocale, locale);
  QFETCH(QStringList, names);
  // A folder apart from the one init fills, whose own files would mix with the names under test.
  QTemporaryDir temp;
  QVERIFY(temp.isValid());
  const QString files = temp.filePath(QStringLiteral("files"));
  const QString folders = temp.filePath(QStringLiteral("folders"));
  QVERIFY(QDir().mkpath(files));
  for (const QString& name : names) {
    WriteFile(files + u'/' + name, "x");
    QVERIFY(QDir().mkpath(folders + u'/' + name));
  }
  // Set before the window is built and kept until both folders have been read, so that the whole
  // sorting runs under this locale.
  QLocale::setDefault(locale);
  RecordingForm recording;
  auto* dir1 = recording.control<FolderList>("Dir1");
  QVERIFY(dir1->SetPath(files));
  const QStringList filesListed = Entries(recording.control<QListWidget>("File1"));
  // The folders inside the current one, in the same order as the files.
  QVERIFY(dir1->SetPath(folders));
  // Put back before the comparisons, which leave the function at once when they fail.
  QLocale::setDefault(QLocale::system());
  QStringList foldersListed;
  for (int i = 0; i < dir1->currentItem()->childCount(); ++i) {
    foldersListed << dir1->currentItem()->child(i)->text(0);
  }
  QCOMPARE(filesListed, names);
  QCOMPARE(foldersListed, names);
}

// The tooltip that a pause of the mouse at point over widget brings up, empty when none.
static QString ToolTipAt(QWidget* widget, const QPoint& point) {
  // Sent directly, so the test need not wait for the mouse to rest. point is in the widget's own
  // coordinates, which for the lists means their viewport, where item rectangles are measured.
  QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
  QApplication::sendEvent(widget, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void BrowsingTest::cutNamesAsToolTips() {
  const QString longName = QStringLiteral("un nom de fichier bien trop long pour la liste.txt");
  WriteFile(folder(longName), "l");
  QVERIFY(QDir(folder()).mkpath(QStringLiteral("un lecteur au nom bien trop long pour la liste")));
  const QString longDrive =
      folder(QStringLiteral("un lecteur au nom bien trop long pour la liste"));
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  auto* file1 = recording.control<QListWidget>("File1");
  auto* drive1 = recording.control<DriveList>("Drive1");
  QVERIFY(recording.control<FolderList>("Dir1")->SetPath(folder()));
  drive1->SetDrives({QDir::rootPath(), longDrive});
  // front() needs the name to be listed, so SetPath has to come before the first use.
  auto entry = [file1](const QString& sName) {
    return file1->visualItemRect(file1->findItems(sName, Qt::MatchExactly).front()).center();
  };

  // Names that fit bring up nothing (checked first: a tooltip once shown lingers).
  QCOMPARE(ToolTipAt(file1->viewport(), entry(QStringLiteral("A.txt"))), QString());
  QCOMPARE(ToolTipAt(drive1, drive1->rect().center()), QString());
  // The rows of the popup are looked up by rectangle, so it has to be open first.
  drive1->showPopup();
  QAbstractItemView* popup = drive1->view();
  QCOMPARE(ToolTipAt(popup->viewport(), popup->visualRect(popup->model()->index(0, 0)).center()),
           QString());

  QCOMPARE(ToolTipAt(popup->viewport(), popup->visualRect(popup->model()->index(1, 0)).center()),
           QDir::toNativeSeparators(longDrive));
  drive1->hidePopup();
  QCOMPARE(ToolTipAt(file1->viewport(), entry(longName)), longName);
  // Until now the box showed the root, which fits; only with the long drive shown is its own text
  // cut.
  drive1->ShowDriveOf(longDrive);
  QCOMPARE(ToolTipAt(drive1, drive1->rect().center()), QDir::toNativeSeparators(longDrive));
}

// A keyboard user brings up no tooltip with the mouse: a cut drive shows in full as the box takes
// the focus, and as the arrows reach it in the list.
void BrowsingTest::aCutDriveShowsForTheKeyboard() {
  const QString longDrive =
      folder(QStringLiteral("un lecteur au nom bien trop long pour la liste"));
  QVERIFY(QDir().mkpath(longDrive));
  RecordingForm recording;
  recording.form().show();
  // The box takes the focus below, which needs an active window.
  QVERIFY(QTest::qWaitForWindowActive(&recording.form()));
  auto* drive1 = recording.control<DriveList>("Drive1");
  drive1->SetDrives({QDir::rootPath(), longDrive});
  drive1->ShowDriveOf(longDrive);
  // The reason tells the box that the focus came from the keyboard.
  drive1->setFocus(Qt::TabFocusReason);
  // Keeps events running until the tooltip is up, as it may not show before setFocus returns.
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), QDir::toNativeSeparators(longDrive));
  // Both checks expect the same text, so the second could pass on this tooltip if it stayed up.
  QToolTip::hideText();

  // Back to row 0, so that one Down in the list reaches the long drive in row 1.
  drive1->ShowDriveOf(QDir::rootPath());
  drive1->showPopup();
  QTest::keyClick(drive1->view(), Qt::Key_Down);
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), QDir::toNativeSeparators(longDrive));
  drive1->hidePopup();
}

// The moc file is included below because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_MAIN(BrowsingTest)
#include "browsing_test.moc"

// The window as it opens: caption, size, the controls' rectangles and texts, the size list, the
// focus order, and both lists on the executable's folder.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "application_identity.h"
#include "drive_list.h"
#include "folder_list.h"
#include "form1_fixture.h"

// Checks the main window in the state it opens in, then after a few keys or a changed text. Every
// test builds its own RecordingForm and looks its controls up by object name, so no test depends
// on what another did to a window. Tests that read geometry or accessibility show the form and
// wait for it to be exposed; those that press keys wait for it to be active, since keyboard focus
// needs that.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs these slots in the order declared, and calls a slot ending in _data only to fill
  // the rows of its namesake.
  void window();
  void controls_data();
  void controls();
  void sizeList();
  void arrowsInTheSizeListFromTheStart_data();
  void arrowsInTheSizeListFromTheStart();
  void accessibleNames_data();
  void accessibleNames();
  void accessibleRolesAndDescriptions();
  void sizeBoxAnnouncedByItsLabel();
  void identity();
  void focusOrder();
  void listsOnTheExecutablesFolder();
  void driveOfTheCurrentFolder();
};

void StartupTest::window() {
  RecordingForm recording;
  Form1& form = recording.form();
  QCOMPARE(form.windowTitle(), QStringLiteral("Morcelo !!"));
  QCOMPARE(form.size(), QSize(402, 251));
  QCOMPARE(form.minimumSize(), QSize(402, 251));
  // Equal minimum and maximum sizes mean that the window can't be resized.
  QCOMPARE(form.maximumSize(), QSize(402, 251));
  // The seven are the controls listed in controls_data(): a control added to the window needs a
  // row there and a new count here.
  QCOMPARE(form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 7);
  QVERIFY(recording.messages().isEmpty());
}

void StartupTest::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("rect");
  QTest::addColumn<QString>("text");

  QTest::newRow("Dir1") << "Dir1" << QRect(48, 56, 133, 111) << "";
  QTest::newRow("File1") << "File1" << QRect(232, 56, 133, 136) << "";
  QTest::newRow("Drive1") << "Drive1" << QRect(48, 176, 137, 21) << "";
  QTest::newRow("Decouper") << "Decouper" << QRect(216, 16, 175, 33) << "Decouper";
  QTest::newRow("Joindre") << "Joindre" << QRect(24, 16, 175, 33) << "Joindre";
  QTest::newRow("Combo1") << "Combo1" << QRect(192, 216, 161, 21) << "1400";
  QTest::newRow("Label1") << "Label1" << QRect(72, 216, 113, 17) << "Taille des partitions :";
}

void StartupTest::controls() {
  QFETCH(QString, name);
  QFETCH(QRect, rect);
  QFETCH(QString, text);

  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  const auto* control = recording.control<QWidget>(qPrintable(name));
  QCOMPARE(control->geometry(), rect);
  // Stays empty for the two lists and for a combo box that can't be edited, which is why the row
  // of Drive1 expects no text although the box shows a drive.
  QString shown;
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
    shown = button->text();
    QVERIFY(!button->text().contains(u'&'));  // no access key
  } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
    shown = label->text();
  } else if (const auto* combo = qobject_cast<const QComboBox*>(control);
             combo && combo->isEditable()) {
    shown = combo->currentText();
  }
  QCOMPARE(shown, text);
  // The text is drawn whole in the control's font, within a button's margins.
  const QFontMetrics metrics(control->font());
  // The style's margin counts once for each side of a button's text; other controls get none.
  const int margins = qobject_cast<const QAbstractButton*>(control)
                          ? 2 * control->style()->pixelMetric(QStyle::PM_ButtonMargin)
                          : 0;
  QVERIFY2(metrics.horizontalAdvance(shown) + margins <= control->contentsRect().width(),
           qPrintable(QStringLiteral("%1 px").arg(metrics.horizontalAdvance(shown))));
  // For the controls whose text stayed empty, the width check above passes with 0 px, and this
  // height check is the one that tells something.
  QVERIFY(metrics.height() <= control->contentsRect().height());
}

void StartupTest::sizeList() {
  RecordingForm recording;
  auto* combo = recording.control<QComboBox>("Combo1");
  QStringList offered;
  for (int i = 0; i < combo->count(); ++i) {
    offered << combo->itemText(i);
  }
  // The order matters as well as the values: the index checked below and the arrow keys' test rely
  // on 1400 being second.
  QCOMPARE(offered, QStringList({"2800", "1400", "700", "300"}));
  QVERIFY(combo->isEditable());
  QCOMPARE(combo->currentText(), QStringLiteral("1400"));
  // The offered size the text reads is the current one: the arrows move on from it.
  QCOMPARE(combo->currentIndex(), 1);

  // Typed text stays as typed: no completion from the list, no new entry on Enter.
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowActive(&recording.form()));
  combo->setFocus();
  combo->clearEditText();
  // "14" is the start of "1400", so a completion from the list would show at once as a longer
  // text.
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("14"));
  QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  QCOMPARE(combo->currentText(), QStringLiteral("14"));
  // An editable combo box adds the typed text to its list on Enter unless its insert policy
  // forbids it; the count would then be 5.
  QCOMPARE(combo->count(), 4);
  // Picking an offered size sets the text.
  combo->setCurrentIndex(2);
  QCOMPARE(combo->currentText(), QStringLiteral("700"));
}

void StartupTest::arrowsInTheSizeListFromTheStart_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");
  // From 1400 at index 1, Down leads to index 2 and Up to index 0. Had the box opened with no
  // current entry, Down would lead to 2800 instead.
  QTest::newRow("Down") << int(Qt::Key_Down) << "700";
  QTest::newRow("Up") << int(Qt::Key_Up) << "2800";
}

void StartupTest::arrowsInTheSizeListFromTheStart() {
  QFETCH(int, key);
  QFETCH(QString, text);
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowActive(&recording.form()));
  auto* combo = recording.control<QComboBox>("Combo1");
  combo->setFocus();
  // The key travels through the table as an int, the type of its column, and is cast back here.
  QTest::keyClick(combo, Qt::Key(key));
  QCOMPARE(combo->currentText(), text);
}

void StartupTest::focusOrder() {
  RecordingForm recording;
  Form1& form = recording.form();
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(FocusedControl(), QStringLiteral("Dir1"));

  QStringList order;
  // Six Tabs for six controls that take the focus: the last one must come back to Dir1, which
  // shows that the chain is closed.
  for (int i = 0; i < 6; ++i) {
    // The key goes to whichever control has the focus now, so each Tab starts where the one before
    // it ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << FocusedControl();
  }
  QCOMPARE(order, QStringList({"File1", "Drive1", "Decouper", "Joindre", "Combo1", "Dir1"}));
  QCOMPARE(recording.control<QLabel>("Label1")->focusPolicy(), Qt::NoFocus);
  for (const char* name : {"Decouper", "Joindre"}) {
    QVERIFY(!recording.control<QPushButton>(name)->isDefault());
  }
}

// The regular files of a folder that are not hidden, read without Qt.
static QStringList VisibleFilesOf(const QString& sFolder) {
  QStringList names;
  // Looks at this folder only, not at its subfolders, and yields the entries in no particular
  // order, hence the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(sFolder.toStdString())) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (entry.is_regular_file() && !name.startsWith(u'.')) {
      names << name;
    }
  }
  // The result is compared with File1 entry by entry, so it must have the same order: by name,
  // with upper and lower case alike.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

// Searches the direct children only, by exact text, and returns null when none has that name.
static const QTreeWidgetItem* ChildNamed(const QTreeWidgetItem* parent, const QString& sName) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == sName) {
      return parent->child(i);
    }
  }
  return nullptr;
}

void StartupTest::listsOnTheExecutablesFolder() {
  // A hidden file beside the executable stays out of the list.
  const QString executableFolder = QCoreApplication::applicationDirPath();
  const QString hidden = executableFolder + QStringLiteral("/.startup-test-hidden");
  // Written before the window is built, because the window reads the folder as it opens.
  WriteFile(hidden, "x");

  RecordingForm recording;
  // Removed before the first check: a failing check returns from the test at once and would leave
  // the file beside the executable.
  QFile::remove(hidden);
  const auto* dir1 = recording.control<FolderList>("Dir1");
  const auto* file1 = recording.control<QListWidget>("File1");
  QCOMPARE(dir1->Path(), QDir::cleanPath(executableFolder));

  QStringList listed;
  for (int i = 0; i < file1->count(); ++i) {
    listed << file1->item(i)->text();
  }
  QCOMPARE(listed, VisibleFilesOf(executableFolder));
  // The executable itself must be listed, so two empty lists can't pass as equal.
  QVERIFY(listed.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
  QVERIFY(!listed.contains(QStringLiteral(".startup-test-hidden")));
  QVERIFY(file1->selectedItems().isEmpty());

  // Dir1 shows the folder's ancestors up to the root, one level deeper each.
  const QTreeWidgetItem* item = dir1->topLevelItem(0);
  QCOMPARE(dir1->topLevelItemCount(), 1);
  QCOMPARE(item->text(0), QDir::toNativeSeparators(QDir::rootPath()));
  // Walks down from the root one name at a time: for /a/b, the root's child "a", then that item's
  // child "b".
  const QStringList parts = QDir::cleanPath(executableFolder).split(u'/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    item = ChildNamed(item, part);
    // Stops here when a level is absent, since the next turn would search the children of a null
    // item.
    QVERIFY2(item, qPrintable(part));
  }
  // After the walk, item is the executable's folder itself, and the tree must have it as the
  // current one.
  QCOMPARE(dir1->currentItem(), item);
}

void StartupTest::accessibleNames_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("name");
  // Roles are kept as int so that the column needs no metatype of its own; accessibleNames() casts
  // the control's role the same way.
  QTest::addColumn<int>("role");
  QTest::newRow("Dir1") << "Dir1"
                        << "Dossiers" << int(QAccessible::Tree);
  QTest::newRow("File1") << "File1"
                         << "Fichiers" << int(QAccessible::List);
  QTest::newRow("Drive1") << "Drive1"
                          << "Lecteur" << int(QAccessible::ComboBox);
  // The label's text is "Taille des partitions :"; the accessible name comes without the colon and
  // the blank before it.
  QTest::newRow("Combo1") << "Combo1"
                          << "Taille des partitions" << int(QAccessible::ComboBox);
  QTest::newRow("Decouper") << "Decouper"
                            << "Decouper" << int(QAccessible::Button);
  QTest::newRow("Joindre") << "Joindre"
                           << "Joindre" << int(QAccessible::Button);
}

// The window is a frame, and each command button describes what it does, in its tooltip too.
void StartupTest::accessibleRolesAndDescriptions() {
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  // Qt keeps the interface and owns it, so the test doesn't delete it.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&recording.form());
  QCOMPARE(window->role(), QAccessible::Window);
  QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Morcelo !!"));
  const struct {
    const char* button;
    QString description;
  } buttons[] = {
      {"Decouper", QStringLiteral("Découper le fichier choisi en morceaux de la taille indiquée")},
      {"Joindre", QStringLiteral("Joindre la série dont le fichier choisi est le premier morceau")},
  };
  for (const auto& button : buttons) {
    auto* control = recording.control<QPushButton>(button.button);
    QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description),
             button.description);
    // The same sentence serves both places: a change to one text must be made to the other, and to
    // the table above.
    QCOMPARE(control->toolTip(), button.description);
  }
}

void StartupTest::accessibleNames() {
  QFETCH(QString, control);
  QFETCH(QString, name);
  QFETCH(int, role);
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  QAccessibleInterface* accessible =
      QAccessible::queryAccessibleInterface(recording.control<QWidget>(qPrintable(control)));
  QVERIFY(accessible);
  QCOMPARE(accessible->text(QAccessible::Name), name);
  QCOMPARE(int(accessible->role()), role);
}

void StartupTest::sizeBoxAnnouncedByItsLabel() {
  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowExposed(&recording.form()));
  auto* combo1 = recording.control<QComboBox>("Combo1");
  auto* label1 = recording.control<QLabel>("Label1");
  // The buddy is the link from the label to the box; the relation checked below must lead back to
  // the same label.
  QCOMPARE(label1->buddy(), combo1);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(combo1);
  // Named by its label, valued by its text, whatever the text.
  combo1->setEditText(QStringLiteral("150000"));
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Taille des partitions"));
  QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("150000"));
  QVERIFY(accessible->state().editable);
  // Each relation is a pair of the other object's interface and the kind of relation, so first is
  // the label's interface.
  const auto labels = accessible->relations(QAccessible::Label);
  QCOMPARE(labels.size(), 1);
  QCOMPARE(labels.front().first->object(), label1);
  // Its list of offered sizes and its line edit, as a drop-down has them.
  QCOMPARE(accessible->childCount(), 2);
  QCOMPARE(accessible->child(0)->object(), combo1->view());
  QCOMPARE(accessible->child(1)->object(), combo1->lineEdit());
  // The two directions must agree: the child found at 1 has to report 1 as its index.
  QCOMPARE(accessible->indexOfChild(accessible->child(1)), 1);
  QVERIFY(accessible->actionInterface()->actionNames().contains(
      QAccessibleActionInterface::showMenuAction()));

  // The drive list is valued by the drive it shows.
  QAccessibleInterface* drive1 =
      QAccessible::queryAccessibleInterface(recording.control<QComboBox>("Drive1"));
  QCOMPARE(drive1->text(QAccessible::Value), recording.control<QComboBox>("Drive1")->currentText());
  // One child where Combo1 has two, as a box that can't be edited has no line edit.
  QCOMPARE(drive1->childCount(), 1);
}

void StartupTest::identity() {
  // Applies to the whole process, not to one window, so it stays set for the tests that run after
  // this one.
  SetApplicationIdentity();
  // The name of the installed desktop entry, so that a desktop finds the entry of the window.
  QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
           QFileInfo(QStringLiteral(MORCELO_DESKTOP_ENTRY)).fileName());
  RecordingForm recording;
  const QIcon icon = recording.form().windowIcon();
  QVERIFY(!icon.isNull());
  // Drawn from the SVG at any size: the icon engine for SVG is there.
  for (const int side : {16, 48, 256}) {
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    // Comes before the loops, which read pixels up to side - 1 and need an image of just this
    // size.
    QCOMPARE(image.size(), QSize(side, side));
    int opaque = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
      }
    }
    // More than a quarter of the pixels must be fully opaque, for side 16 more than 64 of 256. An
    // icon that has a size but draws nothing counts 0 and fails.
    QVERIFY2(opaque > side * side / 4, qPrintable(QString::number(opaque)));
  }
}

void StartupTest::driveOfTheCurrentFolder() {
  RecordingForm recording;
  const auto* drive1 = recording.control<DriveList>("Drive1");
  // The drive follows the current folder of the process, whereas Dir1 and File1 open on the folder
  // of the executable; the two can lie on different volumes.
  QCOMPARE(drive1->Drive(), QStorageInfo(QDir::currentPath()).rootPath());
  QCOMPARE(drive1->currentText(), QDir::toNativeSeparators(drive1->Drive()));
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"

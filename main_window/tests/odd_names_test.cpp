// Names that are not valid UTF-8, or hold a line break or a tab, as a POSIX system allows: listed
// (a bad byte as U+FFFD, a control character as its picture, never a second line), split and
// joined under their very bytes, and opened from the command line.
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "file_list.h"
#include "file_names.h"
#include "folder_list.h"
#include "form1_fixture.h"

namespace {

namespace fs = std::filesystem;

// In UTF-8 the byte E9 opens a sequence of three bytes. Neither the end of the name nor a dot can
// continue it, so a name built on this one is not valid text and shows a single U+FFFD.
const std::string kCafe = "caf\xe9";  // Latin-1, as an old system or a stick may hold it

}  // namespace

class OddNamesTest : public QObject, private WindowOnFolder {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void everyNameIsListedOnOneLine();
  void splitAndJoinUnderTheNamesOwnBytes();
  void openedFromTheCommandLine();
  void aFolderWhoseNameIsNotText();
  void pathsKeepTheirBytes_data();
  void pathsKeepTheirBytes();

 private:
  // Joins the name as bytes, so that one that is not UTF-8 reaches the file system unchanged; a
  // QString would have to decode it first. Only folder_ itself has to be text.
  fs::path raw(const std::string& name) const {
    return fs::path(folder_.toUtf8().toStdString()) / name;
  }
};

// Qt Test runs this before each test function. The files are all written before the window opens,
// so that its first reading of the folder already holds them.
void OddNamesTest::init() {
  newFolder();
  morcelo_test::WriteFile(raw(kCafe + ".bin"), morcelo_test::PatternBytes(2500));
  morcelo_test::WriteFile(raw("ligne\nsaut.txt"), "l");
  morcelo_test::WriteFile(raw("tab\there.txt"), "t");
  morcelo_test::WriteFile(raw("normal.txt"), "n");
  // A hidden name that is not text either: the list expected in everyNameIsListedOnOneLine leaves
  // it out.
  morcelo_test::WriteFile(raw(".cach\xe9"), "h");
  // FF occurs nowhere in UTF-8. The folder's one file of 1500 bytes makes two pieces at 1 KB: 1024
  // and 476 bytes.
  fs::create_directory(raw("dossier\xff"));
  morcelo_test::WriteFile(raw("dossier\xff") / "x.bin", morcelo_test::PatternBytes(1500));
  openWindow();
}

// Qt's own removal skips names that are not text.
void OddNamesTest::cleanup() {
  // The window goes before its folder is removed.
  recording_.reset();
  fs::remove_all(fs::path(folder_.toUtf8().toStdString()));
}

void OddNamesTest::everyNameIsListedOnOneLine() {
  auto* file1 = recording_->control<QListWidget>("File1");
  QStringList shown;
  for (int i = 0; i < file1->count(); ++i) {
    shown << file1->item(i)->text();
  }
  QCOMPARE(shown,
           QStringList({QStringLiteral("caf\uFFFD.bin"), QStringLiteral("ligne\u240Asaut.txt"),
                        QStringLiteral("normal.txt"), QStringLiteral("tab\u2409here.txt")}));
  // The shown text cannot tell which byte stood at U+FFFD, so the item has to give the name's own
  // bytes as well.
  QCOMPARE(FileList::NameOf(file1->item(0)), QByteArray::fromStdString(kCafe + ".bin"));
}

// 2500 bytes at 1 KB make pieces of 1024, 1024 and 452 bytes. The first also carries the eight
// characters "bin  003" in front of its data.
void OddNamesTest::splitAndJoinUnderTheNamesOwnBytes() {
  const std::string source = morcelo_test::PatternBytes(2500);
  setSize(QStringLiteral("1"));
  select(QStringLiteral("caf\uFFFD.bin"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(morcelo_test::ReadFile(raw(kCafe + ".001")), "bin  003" + source.substr(0, 1024));
  QCOMPARE(morcelo_test::ReadFile(raw(kCafe + ".003")), source.substr(2048));

  pointAt(folder_);  // lists the new pieces
  select(QStringLiteral("caf\uFFFD.001"));
  click("Joindre");
  QCOMPARE(recording_->messages(), QList({kSplitDone, kJoinDone}));
  // The pieces' names no longer hold the extension; the joined file has "bin" again, and the
  // header is gone from its content.
  QVERIFY(morcelo_test::ReadFile(raw(kCafe + "_Copie.bin")) == source);
}

void OddNamesTest::openedFromTheCommandLine() {
  Form1& form = recording_->form();
  // The list shows this tab as a picture, so finding the item takes the name's bytes, not its
  // text.
  QVERIFY(form.OpenNativePath(QByteArray::fromStdString(raw("tab\there.txt").string())));
  auto* file1 = recording_->control<QListWidget>("File1");
  QCOMPARE(FileList::NameOf(file1->currentItem()), QByteArray("tab\there.txt"));
  QVERIFY(form.OpenNativePath(QByteArray::fromStdString(raw(kCafe + ".bin").string())));
  QCOMPARE(FileList::NameOf(file1->currentItem()), QByteArray::fromStdString(kCafe + ".bin"));
  // Here the folder in the path does not exist: the call has to report failure.
  QVERIFY(!form.OpenNativePath(QByteArray::fromStdString(raw("absent\xff/x.bin").string())));
}

// A folder's name has to keep its bytes too, both when it is opened from the tree and when a path
// given in bytes leads into it.
void OddNamesTest::aFolderWhoseNameIsNotText() {
  auto* dir1 = recording_->control<FolderList>("Dir1");
  QTreeWidgetItem* inside = nullptr;
  // The child is found by its shown text; inside stays null when the tree does not list it, and
  // the test stops there.
  for (int i = 0; i < dir1->currentItem()->childCount(); ++i) {
    if (dir1->currentItem()->child(i)->text(0) == QStringLiteral("dossier\uFFFD")) {
      inside = dir1->currentItem()->child(i);
    }
  }
  QVERIFY(inside);
  dir1->setCurrentItem(inside);
  QTest::keyClick(dir1, Qt::Key_Return);  // opens it
  QCOMPARE(dir1->currentItem()->text(0), QStringLiteral("dossier\uFFFD"));
  setSize(QStringLiteral("1"));
  select(QStringLiteral("x.bin"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(morcelo_test::ReadFile(raw("dossier\xff") / "x.002"),
           morcelo_test::PatternBytes(1500).substr(1024));

  Form1& form = recording_->form();
  // Goes back to the parent first, so that finding the odd folder current afterwards can only come
  // from OpenNativePath.
  pointAt(folder_);
  QVERIFY(form.OpenNativePath(QByteArray::fromStdString((raw("dossier\xff") / "x.001").string())));
  QCOMPARE(dir1->currentItem()->text(0), QStringLiteral("dossier\uFFFD"));
  auto* file1 = recording_->control<QListWidget>("File1");
  QCOMPARE(FileList::NameOf(file1->currentItem()), QByteArray("x.001"));
}

void OddNamesTest::pathsKeepTheirBytes_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  // The last character lies beyond U+FFFF: four bytes in UTF-8, two units in a QString.
  QTest::newRow("valid UTF-8") << QByteArray("/é€\xf0\x9d\x84\x9e") << QStringLiteral("/é€𝄞");
  QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\uFFFD");
  // Decoded loosely, C0 AF would give a slash and so change the path. Each of the two bytes gets
  // its own U+FFFD instead.
  QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << QStringLiteral("a\uFFFD\uFFFD");
  // These three bytes would stand for U+D800, half of a surrogate pair, which UTF-8 does not
  // allow.
  QTest::newRow("encoded surrogate")
      << QByteArray("\xed\xa0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
  // The first two of the three bytes of the euro sign, with nothing after them.
  QTest::newRow("cut short at the end")
      << QByteArray("x\xe2\x82") << QStringLiteral("x\uFFFD\uFFFD");
  QTest::newRow("a line break and DEL")
      << QByteArray("a\nb\x7f") << QStringLiteral("a\u240Ab\u2421");
}

void OddNamesTest::pathsKeepTheirBytes() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  // The way into a QString and back must lose nothing, even for bytes that Shown replaces.
  QCOMPARE(file_names::ToNative(file_names::FromNative(bytes)), bytes);
  QCOMPARE(file_names::Shown(bytes), shown);
}

QTEST_MAIN(OddNamesTest)
#include "odd_names_test.moc"

// Names that are not valid UTF-8, or hold a line break or a tab, as a POSIX system allows: listed
// (a bad byte as U+FFFD, a control character as its picture, never a second line), split and
// joined under their very bytes, and opened from the command line.
#include <QTest>
#include <filesystem>
#include <string>

#include "file_list.h"
#include "form1_fixture.h"

namespace {

namespace fs = std::filesystem;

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

 private:
  fs::path raw(const std::string& name) const {
    return fs::path(folder_.toUtf8().toStdString()) / name;
  }
};

void OddNamesTest::init() {
  newFolder();
  morcelo_test::WriteFile(raw(kCafe + ".bin"), morcelo_test::PatternBytes(2500));
  morcelo_test::WriteFile(raw("ligne\nsaut.txt"), "l");
  morcelo_test::WriteFile(raw("tab\there.txt"), "t");
  morcelo_test::WriteFile(raw("normal.txt"), "n");
  morcelo_test::WriteFile(raw(".cach\xe9"), "h");
  openWindow();
}

// Qt's own removal skips names that are not text.
void OddNamesTest::cleanup() {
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
  QCOMPARE(FileList::NameOf(file1->item(0)), QByteArray::fromStdString(kCafe + ".bin"));
}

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
  QVERIFY(morcelo_test::ReadFile(raw(kCafe + "_Copie.bin")) == source);
}

void OddNamesTest::openedFromTheCommandLine() {
  Form1& form = recording_->form();
  QVERIFY(form.OpenNativePath(QByteArray::fromStdString(raw("tab\there.txt").string())));
  auto* file1 = recording_->control<QListWidget>("File1");
  QCOMPARE(FileList::NameOf(file1->currentItem()), QByteArray("tab\there.txt"));
  QVERIFY(form.OpenNativePath(QByteArray::fromStdString(raw(kCafe + ".bin").string())));
  QCOMPARE(FileList::NameOf(file1->currentItem()), QByteArray::fromStdString(kCafe + ".bin"));
  QVERIFY(!form.OpenNativePath(QByteArray::fromStdString(raw("dossier\xff/x.bin").string())));
}

QTEST_MAIN(OddNamesTest)
#include "odd_names_test.moc"

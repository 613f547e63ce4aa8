// The folder the window opens on: the program's own for a portable copy, the user's home for an
// installed program or a folder the user cannot write to.
#include <QTest>

#include "first_folder.h"

// Checks which of two folders is chosen to start in, the program's own or the home folder, from a
// path and a writable flag given as plain values. The paths need not exist, so Windows rows run on
// Linux too.
class FirstFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void firstFolder_data();
  void firstFolder();
};

void FirstFolderTest::firstFolder_data() {
  QTest::addColumn<QString>("programFolder");
  QTest::addColumn<bool>("writable");
  QTest::addColumn<bool>("home");

  QTest::newRow("a portable copy") << "/home/léa/outils/morcelo" << true << false;
  QTest::newRow("a folder the user cannot write to") << "/home/léa/partagé" << false << true;
  // Writable, as it is for root, yet home is chosen: an installed location outweighs the flag.
  QTest::newRow("/usr/bin, even for root") << "/usr/bin" << true << true;
  QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true << true;
  QTest::newRow("/opt/morcelo/bin") << "/opt/morcelo/bin" << true << true;
  QTest::newRow("/snap") << "/snap/morcelo/12/bin" << true << true;
  QTest::newRow("/bin") << "/bin" << true << true;
  // System folders must match by whole name; /usrdata is not /usr.
  QTest::newRow("a name that only begins like /usr") << "/usrdata/morcelo" << true << false;
  QTest::newRow("a folder named opt elsewhere") << "/home/léa/opt" << true << false;
  QTest::newRow("C:/Program Files") << "C:/Program Files/Morcelo" << true << true;
  // Neither the drive letter nor the case matters.
  QTest::newRow("d:/program files (x86), any case")
      << "d:/program files (x86)/Morcelo" << true << true;
  QTest::newRow("C:/Windows/System32") << "C:/Windows/System32" << true << true;
  QTest::newRow("a portable copy on a stick") << "E:/Outils/Morcelo" << true << false;
  // Program Files counts only directly under the drive.
  QTest::newRow("Program Files deeper down") << "E:/Outils/Program Files" << true << false;
}

void FirstFolderTest::firstFolder() {
  QFETCH(QString, programFolder);
  QFETCH(bool, writable);
  QFETCH(bool, home);
  const std::string sHome = "/home/léa";
  const std::string program = programFolder.toStdString();
  // The program's folder must come back unchanged, accents included.
  QCOMPARE(first_folder::FirstFolder(program, sHome, writable), home ? sHome : program);
}

QTEST_MAIN(FirstFolderTest)
#include "first_folder_test.moc"

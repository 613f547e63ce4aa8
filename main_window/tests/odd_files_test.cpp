// A FIFO reached from the window never holds it: a listed file that became a FIFO since, as the
// file to split or as piece 1, and a later piece that is one, are refused at once with "lecture
// impossible", and nothing is written.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "fifo_trap.h"
#include "folder_list.h"
#include "form1_fixture.h"

class OddFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void fifoIsRefusedAtOnce_data();
  void fifoIsRefusedAtOnce();
};

void OddFilesTest::fifoIsRefusedAtOnce_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QString>("fifo");
  QTest::addColumn<bool>("listedBefore");  // a regular file when the list was read

  QTest::newRow("file to split") << "Decouper"
                                 << "data.bin"
                                 << "data.bin" << true;
  QTest::newRow("piece 1") << "Joindre"
                           << "data.001"
                           << "data.001" << true;
  QTest::newRow("later piece") << "Joindre"
                               << "data.001"
                               << "data.002" << false;
}

void OddFilesTest::fifoIsRefusedAtOnce() {
  QFETCH(QString, button);
  QFETCH(QString, selected);
  QFETCH(QString, fifo);
  QFETCH(bool, listedBefore);

  QTemporaryDir temp;
  QVERIFY(temp.isValid());
  const QString folder = temp.path();
  WriteFile(folder + QStringLiteral("/data.001"), "bin  003" + Pattern(1024));
  WriteFile(folder + QStringLiteral("/data.003"), "end");
  WriteFile(folder + QStringLiteral("/data.bin"), Pattern(3000));
  const auto fifoPath = morcelo_test::FromUtf8((folder + u'/' + fifo).toStdString());
  std::unique_ptr<morcelo_test::FifoTrap> trap;
  if (!listedBefore) {
    trap = std::make_unique<morcelo_test::FifoTrap>(fifoPath, std::chrono::seconds(2));
  }

  RecordingForm recording;
  recording.form().show();
  QVERIFY(QTest::qWaitForWindowActive(&recording.form()));
  QVERIFY(recording.control<FolderList>("Dir1")->SetPath(folder));
  if (listedBefore) {
    // The list is not read again until the folder changes: it still shows a regular file.
    QVERIFY(QFile::remove(folder + u'/' + fifo));
    trap = std::make_unique<morcelo_test::FifoTrap>(fifoPath, std::chrono::seconds(2));
  }
  const QStringList before =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

  auto* file1 = recording.control<QListWidget>("File1");
  const QList<QListWidgetItem*> found = file1->findItems(selected, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  QTest::mouseClick(file1->viewport(), Qt::LeftButton, {},
                    file1->visualItemRect(found.front()).center());
  QTest::mouseClick(recording.control<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);

  QVERIFY2(!trap->Sprung(), "the command waited for a writer on the FIFO");
  const Message refused{QStringLiteral("Erreur : lecture impossible"),
                        QStringLiteral(" impossible de lire le fichier ") + fifo};
  QCOMPARE(recording.messages(), QList<Message>{refused});
  QCOMPARE(
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      before);
}

QTEST_MAIN(OddFilesTest)
#include "odd_files_test.moc"

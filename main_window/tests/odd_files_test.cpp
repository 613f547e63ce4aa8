// A FIFO reached from the window never holds it: a listed file that became a FIFO since, as the
// file to split or as piece 1, and a later piece that is one, are refused at once with "lecture
// impossible", and nothing is written.
#include <QFile>
#include <QTest>
#include <memory>

#include "fifo_trap.h"
#include "form1_fixture.h"

class OddFilesTest : public QObject, private WindowOnFolder {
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

  newFolder();
  WriteFile(path(QStringLiteral("data.001")), "bin  003" + Pattern(1024));
  WriteFile(path(QStringLiteral("data.003")), "end");
  WriteFile(path(QStringLiteral("data.bin")), Pattern(3000));
  const auto fifoPath = morcelo_test::FromUtf8(path(fifo).toStdString());
  std::unique_ptr<morcelo_test::FifoTrap> trap;
  if (!listedBefore) {
    trap = std::make_unique<morcelo_test::FifoTrap>(fifoPath, std::chrono::seconds(2));
  }

  openWindow();
  if (listedBefore) {
    // The list is not read again until the folder changes: it still shows a regular file.
    QVERIFY(QFile::remove(path(fifo)));
    trap = std::make_unique<morcelo_test::FifoTrap>(fifoPath, std::chrono::seconds(2));
  }
  const QStringList before = AllEntries(folder_);

  select(selected);
  click(button.toLatin1().constData());

  QVERIFY2(!trap->Sprung(), "the command waited for a writer on the FIFO");
  const Message refused{QStringLiteral("Erreur : lecture impossible"),
                        QStringLiteral(" impossible de lire le fichier ") + fifo};
  QCOMPARE(recording_->messages(), QList<Message>{refused});
  QCOMPARE(AllEntries(folder_), before);
}

QTEST_MAIN(OddFilesTest)
#include "odd_files_test.moc"

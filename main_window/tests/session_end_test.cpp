// The signals that end a session (logout, the terminal closed, Ctrl-C) stop the window's running
// command as closing the window does, without asking: no message, no temporary file left, every
// earlier file as it was; and then the window closes. The signals are real ones, raised in this
// process, with the handlers the program installs.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <csignal>

#include "end_signals.h"
#include "form1_fixture.h"

class SessionEndTest : public QObject, private WindowOnFolder {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void stopsTheRunningCommandAndCloses_data();
  void stopsTheRunningCommandAndCloses();
  void closesAnIdleWindow();
  void closesTheBoxThatNobodyWillRead();
};

void SessionEndTest::init() {
  newFolder();
}

void SessionEndTest::cleanup() {
  recording_.reset();
}

void SessionEndTest::stopsTheRunningCommandAndCloses_data() {
  QTest::addColumn<int>("signalNumber");
  QTest::newRow("SIGHUP") << SIGHUP;
  QTest::newRow("SIGINT") << SIGINT;
  QTest::newRow("SIGTERM") << SIGTERM;
}

void SessionEndTest::stopsTheRunningCommandAndCloses() {
  QFETCH(int, signalNumber);
  // 4 GiB that take no room: the split runs for seconds.
  QFile big(path(QStringLiteral("big.bin")));
  QVERIFY(big.open(QIODevice::WriteOnly));
  QVERIFY(big.resize(qint64{4} << 30));
  big.close();
  WriteFile(path(QStringLiteral("big.001")), "bin  002earlier piece one");
  WriteFile(path(QStringLiteral("big.002")), "earlier piece two");
  openWindow();
  const EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::SessionEnds, &recording_->form(), &Form1::EndSession);
  setSize(QStringLiteral("8192"));
  select(QStringLiteral("big.bin"));

  const WhenReady logout([this] { return !Temporaries(folder_).isEmpty(); },
                         [signalNumber] { std::raise(signalNumber); });
  click("Decouper");

  QVERIFY(logout.ran());
  QCOMPARE(endSignals.Received(), signalNumber);
  QCOMPARE(recording_->messages(), QList<Message>{});
  QCOMPARE(recording_->questions(), 0);
  QCOMPARE(AllEntries(folder_), QStringList({"big.001", "big.002", "big.bin"}));
  QCOMPARE(ReadFile(path(QStringLiteral("big.001"))), "bin  002earlier piece one");
  QCOMPARE(ReadFile(path(QStringLiteral("big.002"))), "earlier piece two");
  QVERIFY(!recording_->form().isVisible());
}

void SessionEndTest::closesAnIdleWindow() {
  openWindow();
  const EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::SessionEnds, &recording_->form(), &Form1::EndSession);
  std::raise(SIGTERM);
  QTRY_VERIFY(!recording_->form().isVisible());
  QCOMPARE(endSignals.Received(), SIGTERM);
}

// The window's own message box, open when the session ends: nobody will press OK, so it closes,
// and the window with it.
void SessionEndTest::closesTheBoxThatNobodyWillRead() {
  WriteFile(path(QStringLiteral("empty.bin")), "");
  Form1 form;  // the real boxes
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QVERIFY(form.OpenPath(path(QStringLiteral("empty.bin"))));
  const EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::SessionEnds, &form, &Form1::EndSession);
  QString shownTitle;
  const WhenReady logout([] { return QApplication::activeModalWidget() != nullptr; },
                         [&shownTitle] {
                           shownTitle = QApplication::activeModalWidget()->windowTitle();
                           std::raise(SIGHUP);
                         });
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Decouper")), Qt::LeftButton);

  QVERIFY(logout.ran());
  QCOMPARE(shownTitle, QStringLiteral("Erreur : fichier vide"));
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QVERIFY(!form.isVisible());
}

QTEST_MAIN(SessionEndTest)
#include "session_end_test.moc"

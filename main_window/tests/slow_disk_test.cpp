// The window through a split on a disk that takes its time to flush, as a USB stick does: the
// event loop keeps turning, closing asks at once, and "Oui" or the session's end during the wait
// for the device ends the command at once with every earlier file as it was.
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

#include "end_signals.h"
#include "form1_fixture.h"
#include "slow_disk.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPieces = 16;
constexpr auto kFlushDelay = 200ms;  // each piece's: the wait for the device lasts 3.2 s

// The longest wait of the event loop: a timer that should fire every 5 ms, and the longest gap
// between two of its turns.
class LoopWatch {
 public:
  LoopWatch() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, clock_.restart()); });
    clock_.start();
    timer_.start();
  }
  qint64 LongestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

}  // namespace

class SlowDiskTest : public QObject, private WindowOnFolder {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void theWindowKeepsItsPaceThroughTheFlush();
  void ouiDuringTheFlushStopsAtOnce();
  void theSessionsEndDuringTheFlushStopsAtOnce();

 private:
  std::unique_ptr<morcelo_test::SlowDisk> disk_;
  QByteArray source_;
};

void SlowDiskTest::init() {
  disk_ = std::make_unique<morcelo_test::SlowDisk>(kFlushDelay);
  if (!disk_->Mounted()) {
    QSKIP("no FUSE file system here (needs root and /dev/fuse)");
  }
  folder_ = QString::fromStdString(disk_->path().string());
  source_ = Pattern(kPieces * 64 * 1024);
  WriteFile(path(QStringLiteral("big.bin")), source_);
  WriteFile(path(QStringLiteral("big.001")), "bin  002earlier piece one");
  WriteFile(path(QStringLiteral("big.002")), "earlier piece two");
  openWindow();
  setSize(QStringLiteral("64"));
  select(QStringLiteral("big.bin"));
}

void SlowDiskTest::cleanup() {
  recording_.reset();
  disk_.reset();
}

void SlowDiskTest::theWindowKeepsItsPaceThroughTheFlush() {
  Form1& form = recording_->form();
  QElapsedTimer sinceClose;
  qint64 askedAfterMs = -1;
  recording_->answerStop([&] {
    askedAfterMs = sinceClose.elapsed();
    return false;  // "Non"
  });
  const WhenReady flushing([this] { return disk_->WaitingFlushes() > 0; },
                           [&] {
                             sinceClose.start();
                             QCoreApplication::postEvent(&form, new QCloseEvent);
                           });
  QStringList captions;
  connect(&form, &QWidget::windowTitleChanged, [&](const QString& sTitle) { captions << sTitle; });
  const LoopWatch watch;
  click("Decouper");

  QVERIFY(flushing.ran());
  QVERIFY2(watch.LongestMs() < 50, qPrintable(QStringLiteral("%1 ms").arg(watch.LongestMs())));
  QVERIFY2(askedAfterMs >= 0 && askedAfterMs < 50, qPrintable(QString::number(askedAfterMs)));
  // The caption kept the progress through the question, and went back only for the message.
  QVERIFY2(captions.count(QStringLiteral("Morcelo !!")) == 1 &&
               captions.back() == QStringLiteral("Morcelo !!"),
           qPrintable(captions.join(u'|')));
  QVERIFY(disk_->Flushes() >= kPieces);
  // The share on the device follows once the wait has lasted a second.
  QVERIFY2(captions.contains(QStringLiteral("Morcelo !! — Découpage : écriture sur le disque")),
           qPrintable(captions.join(u'|')));
  QVERIFY2(std::any_of(captions.begin(), captions.end(),
                       [](const QString& caption) {
                         return caption.startsWith(
                                    QStringLiteral("Morcelo !! — Découpage : écriture sur le "
                                                   "disque, ")) &&
                                caption.endsWith(QStringLiteral(" %"));
                       }),
           qPrintable(captions.join(u'|')));
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(ReadFile(path(QStringLiteral("big.016"))), source_.mid(15 * 64 * 1024));
  QVERIFY(Temporaries(folder_).isEmpty());
}

void SlowDiskTest::ouiDuringTheFlushStopsAtOnce() {
  Form1& form = recording_->form();
  QElapsedTimer sinceClose;
  const WhenReady flushing([this] { return disk_->WaitingFlushes() > 0; },
                           [&] {
                             sinceClose.start();
                             form.close();  // answered "Oui"
                           });
  click("Decouper");

  QVERIFY(flushing.ran());
  const qint64 stoppedAfterMs = sinceClose.elapsed();
  QVERIFY2(stoppedAfterMs < 500, qPrintable(QStringLiteral("%1 ms").arg(stoppedAfterMs)));
  QVERIFY(!form.isVisible());
  QCOMPARE(recording_->messages(), QList<Message>{});
  QCOMPARE(AllEntries(folder_), QStringList({"big.001", "big.002", "big.bin"}));
  QCOMPARE(ReadFile(path(QStringLiteral("big.001"))), "bin  002earlier piece one");
  QCOMPARE(ReadFile(path(QStringLiteral("big.002"))), "earlier piece two");
  QCOMPARE(ReadFile(path(QStringLiteral("big.bin"))), source_);
}

// SIGTERM at logout, while the command waits for the device: no question, no message, and the
// command ends at once with every earlier file as it was.
void SlowDiskTest::theSessionsEndDuringTheFlushStopsAtOnce() {
  Form1& form = recording_->form();
  const EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::SessionEnds, &form, &Form1::EndSession);
  QElapsedTimer sinceSignal;
  const WhenReady flushing([this] { return disk_->WaitingFlushes() > 0; },
                           [&] {
                             sinceSignal.start();
                             std::raise(SIGTERM);
                           });
  click("Decouper");

  QVERIFY(flushing.ran());
  const qint64 stoppedAfterMs = sinceSignal.elapsed();
  QVERIFY2(stoppedAfterMs < 500, qPrintable(QStringLiteral("%1 ms").arg(stoppedAfterMs)));
  QCOMPARE(endSignals.Received(), SIGTERM);
  QVERIFY(!form.isVisible());
  QCOMPARE(recording_->questions(), 0);
  QCOMPARE(recording_->messages(), QList<Message>{});
  QCOMPARE(AllEntries(folder_), QStringList({"big.001", "big.002", "big.bin"}));
  QCOMPARE(ReadFile(path(QStringLiteral("big.001"))), "bin  002earlier piece one");
  QCOMPARE(ReadFile(path(QStringLiteral("big.002"))), "earlier piece two");
}

QTEST_MAIN(SlowDiskTest)
#include "slow_disk_test.moc"

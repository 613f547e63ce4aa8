// A user at the limit of their processes and threads: the system refuses the window's command
// its thread. The split and the join then run on the window's thread, whole and byte for byte,
// with their usual end messages, and the window is ready for the next command; the window's
// events are handled at the command's turns, so that closing it asks, and stops the command.
//
// The limit counts every thread of the user, and Qt starts threads of its own, so the window runs
// in a child process of this program, as a user with no other process when this one is root; the
// child lowers its own limit once its window is shown.
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <system_error>
#include <thread>

#include "form1_fixture.h"
#include "progress_caption.h"

namespace {

// The folder of the child's commands, given by the parent.
constexpr char kFolderVariable[] = "MORCELO_REFUSED_THREAD_FOLDER";
// A user of the tests' own, with no process but the child.
constexpr uid_t kAlone = 54'321;
// Four pieces of 1000 KB, the last one short: more than a MiB, so that the engine would also
// hand work to threads of its own.
constexpr qsizetype kPieceBytes = 1000 * 1024;
constexpr qsizetype kSourceBytes = 3 * kPieceBytes + 73'851;

QString PieceName(int n) {
  return QStringLiteral("été.%1").arg(n, 3, 10, QLatin1Char('0'));
}

// True when the system refuses this process a new thread.
bool ThreadsRefused() {
  try {
    std::thread probe([] {});
    probe.join();
    return false;
  } catch (const std::system_error&) {
    return true;
  }
}

}  // namespace

class RefusedThreadTest : public QObject, private WindowOnFolder {
  Q_OBJECT

 private slots:
  void init() { newFolder(); }
  void cleanup() { recording_.reset(); }
  void splitAndJoinWithoutAThread();
  void closingStopsACommandWithoutAThread();
  // The children's parts, run by the tests above.
  void windowUnderTheLimit();
  void closingUnderTheLimit();

 private:
  // Writes the source into folder_, and runs the test function named in a child process that
  // works in folder_.
  QByteArray WriteSourceAndRunChild(const char* function);
  // In the child: the window shown on folder_ with the source selected, and then no thread.
  void OpenWindowAndRefuseThreads();
};

QByteArray RefusedThreadTest::WriteSourceAndRunChild(const char* function) {
  const bool root = ::geteuid() == 0;
  const QByteArray source = Pattern(kSourceBytes);
  WriteFile(path(QStringLiteral("été.zip")), source);
  if (root) {
    for (const QString& owned : {temp_->path(), folder_, path(QStringLiteral("été.zip"))}) {
      if (::chown(QFile::encodeName(owned).constData(), kAlone, kAlone) != 0) {
        QTest::qFail("cannot give the folder to the child's user", __FILE__, __LINE__);
        return {};
      }
    }
  }

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kFolderVariable), folder_);
  environment.insert(QStringLiteral("HOME"), temp_->path());
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  // LeakSanitizer checks at exit from a thread of its own, which the child's limit refuses.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0")
                                         : sanitizer + QStringLiteral(":detect_leaks=0"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  QStringList arguments{QCoreApplication::applicationFilePath(), QString::fromLatin1(function)};
  if (root) {
    arguments =
        QStringList{QStringLiteral("--reuid=%1").arg(kAlone),
                    QStringLiteral("--regid=%1").arg(kAlone), QStringLiteral("--clear-groups")} +
        arguments;
    child.start(QStringLiteral("/usr/bin/setpriv"), arguments);
  } else {
    child.start(arguments.takeFirst(), arguments);
  }
  const bool ended = child.waitForStarted() && child.waitForFinished(90'000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const QByteArray output = child.readAll();
  if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    QTest::qFail(("the child failed: " + output).constData(), __FILE__, __LINE__);
    return {};
  }
  return source;
}

void RefusedThreadTest::OpenWindowAndRefuseThreads() {
  folder_ = QString::fromUtf8(qgetenv(kFolderVariable));
  openWindow();
  setSize(QStringLiteral("1000"));
  select(QStringLiteral("été.zip"));
  rlimit limit{};
  QVERIFY(::getrlimit(RLIMIT_NPROC, &limit) == 0);
  limit.rlim_cur = 1;
  QVERIFY(::setrlimit(RLIMIT_NPROC, &limit) == 0);
  QVERIFY2(ThreadsRefused(), "the system still starts threads for this process");
}

void RefusedThreadTest::splitAndJoinWithoutAThread() {
  const QByteArray source = WriteSourceAndRunChild("windowUnderTheLimit");
  if (QTest::currentTestFailed()) {
    return;
  }
  QCOMPARE(ReadFile(path(PieceName(1))), "zip  004" + source.left(kPieceBytes));
  for (int n = 2; n <= 4; ++n) {
    QCOMPARE(ReadFile(path(PieceName(n))), source.mid((n - 1) * kPieceBytes, kPieceBytes));
  }
  QCOMPARE(ReadFile(path(QStringLiteral("été_Copie.zip"))), source);
  QCOMPARE(AllEntries(folder_),
           QStringList({"été.001", "été.002", "été.003", "été.004", "été_Copie.zip"}));
}

// The command's turns run the window's event loop: the question on closing is asked during the
// command, and "Oui" stops it there, leaving the folder as it was.
void RefusedThreadTest::closingStopsACommandWithoutAThread() {
  const QByteArray source = WriteSourceAndRunChild("closingUnderTheLimit");
  if (QTest::currentTestFailed()) {
    return;
  }
  QCOMPARE(AllEntries(folder_), QStringList{"été.zip"});
  QCOMPARE(ReadFile(path(QStringLiteral("été.zip"))), source);
}

void RefusedThreadTest::windowUnderTheLimit() {
  if (qEnvironmentVariableIsEmpty(kFolderVariable)) {
    QSKIP("run by splitAndJoinWithoutAThread, in a process of its own");
  }
  OpenWindowAndRefuseThreads();
  if (QTest::currentTestFailed()) {
    return;
  }

  // The command's turns run the window's event loop: a timer of the window fires meanwhile.
  const WhenReady duringSplit([this] { return !Temporaries(folder_).isEmpty(); }, [] {});
  click("Decouper");
  QCOMPARE(recording_->messages(), QList<Message>{kSplitDone});
  QCOMPARE(recording_->captionsAtMessages(), QStringList{progress_caption::kIdle});
  QVERIFY(duringSplit.ran());
  QVERIFY(Temporaries(folder_).isEmpty());
  QVERIFY(recording_->control<QPushButton>("Decouper")->isEnabled());
  QVERIFY(recording_->control<QPushButton>("Joindre")->isEnabled());
  QCOMPARE(recording_->form().windowTitle(), progress_caption::kIdle);

  recording_->clearMessages();
  QVERIFY(QFile::remove(path(QStringLiteral("été.zip"))));
  pointAt(folder_);
  select(PieceName(1));
  click("Joindre");
  QCOMPARE(recording_->messages(), QList<Message>{kJoinDone});
  QVERIFY(Temporaries(folder_).isEmpty());
  QVERIFY(ThreadsRefused());
  QCOMPARE(recording_->form().windowTitle(), progress_caption::kIdle);
}

void RefusedThreadTest::closingUnderTheLimit() {
  if (qEnvironmentVariableIsEmpty(kFolderVariable)) {
    QSKIP("run by closingStopsACommandWithoutAThread, in a process of its own");
  }
  OpenWindowAndRefuseThreads();
  if (QTest::currentTestFailed()) {
    return;
  }
  // A slow machine: the split lasts long enough to be closed in its middle.
  recording_->form().SetCommandTurn([] { QThread::msleep(20); });
  const WhenReady closing([this] { return !Temporaries(folder_).isEmpty(); },
                          [this] { recording_->form().close(); });
  click("Decouper");
  QVERIFY(closing.ran());
  QCOMPARE(recording_->questions(), 1);
  QCOMPARE(recording_->messages(), QList<Message>{});
  QVERIFY(!recording_->form().isVisible());
  QVERIFY(Temporaries(folder_).isEmpty());
}

QTEST_MAIN(RefusedThreadTest)
#include "refused_thread_test.moc"

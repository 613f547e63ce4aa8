// Split and Join through the real buttons on real files, their refusals, and what a running
// command allows: browsing yes, a second command no, closing stops it cleanly.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "engine_path.h"
#include "folder_list.h"
#include "form1_fixture.h"

namespace {

const Message kSplitDone{QStringLiteral("Message ..."),
                         QStringLiteral("Découpage Terminé. Souriez ... ")};
const Message kJoinDone{QStringLiteral("Message ..."),
                        QStringLiteral("Jonction terminée. Heureusement !!")};
const Message kNotNumeric{QStringLiteral("Erreur : valeur non numérique"),
                          QStringLiteral(" veuillez entrer une valeur numérique")};
const Message kBadSize{
    QStringLiteral("Erreur : taille invalide"),
    QStringLiteral(" veuillez entrer une taille comprise entre 1 et 2097151 Ko")};
const Message kWrongFile{
    QStringLiteral("Erreur : Mauvais fichier ... "),
    QStringLiteral(" veuillez selectionner un fichier dont l'extention se termine par 001 !")};

// Every entry of a folder, hidden ones too.
QStringList AllEntries(const QString& sFolder) {
  return QDir(sFolder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Temporaries(const QString& sFolder) {
  QStringList names;
  for (const std::string& name :
       morcelo_test::LeftoversIn(morcelo_test::FromUtf8(sFolder.toStdString()))) {
    names.append(QString::fromStdString(name));
  }
  return names;
}

// Runs action once, from the event loop, as soon as ready() holds.
class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> action)
      : ready_(std::move(ready)), action_(std::move(action)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!ran_ && ready_()) {
        ran_ = true;
        timer_.stop();
        action_();
      }
    });
    timer_.start();
  }
  bool ran() const { return ran_; }

 private:
  QTimer timer_;
  std::function<bool()> ready_;
  std::function<void()> action_;
  bool ran_ = false;
};

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void splitThenJoin();
  void splitRefusals_data();
  void splitRefusals();
  void joinRefusals_data();
  void joinRefusals();
  void sizeUnderACommaLocale();
  void engineGetsDoubledSeparatorAtARoot();
  void fileAtTheRoot();
  void secondCommandDuringACommand();
  void closingDuringACommand();

 private:
  QString path(const QString& sName) const { return folder_ + u'/' + sName; }
  // A shown window on folder_, its messages recorded.
  void openWindow();
  void setSize(const QString& sText) {
    recording_->control<QComboBox>("Combo1")->setEditText(sText);
  }
  void pointAt(const QString& sFolder) {
    QVERIFY(recording_->control<FolderList>("Dir1")->SetPath(sFolder));
  }
  void select(const QString& sName);
  void click(const char* button) {
    QTest::mouseClick(recording_->control<QPushButton>(button), Qt::LeftButton);
  }

  std::unique_ptr<QTemporaryDir> temp_;
  QString folder_;
  std::unique_ptr<RecordingForm> recording_;
};

void CommandsTest::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  // A folder and names beyond ASCII: the engine gets them as UTF-8.
  folder_ = temp_->filePath(QStringLiteral("Données"));
  QVERIFY(QDir().mkpath(folder_));
}

void CommandsTest::cleanup() {
  recording_.reset();
  QLocale::setDefault(QLocale::system());
}

void CommandsTest::openWindow() {
  recording_ = std::make_unique<RecordingForm>();
  recording_->form().show();
  QVERIFY(QTest::qWaitForWindowActive(&recording_->form()));
  pointAt(folder_);
}

void CommandsTest::select(const QString& sName) {
  auto* file1 = recording_->control<QListWidget>("File1");
  const QList<QListWidgetItem*> found = file1->findItems(sName, Qt::MatchExactly);
  QVERIFY2(found.size() == 1, qPrintable(sName));
  file1->scrollToItem(found.front());
  QTest::mouseClick(file1->viewport(), Qt::LeftButton, {},
                    file1->visualItemRect(found.front()).center());
  QVERIFY(found.front()->isSelected());
}

void CommandsTest::splitThenJoin() {
  const QByteArray source = Pattern(2 * 1024 + 512);
  WriteFile(path(QStringLiteral("été.zip")), source);
  openWindow();
  setSize(QStringLiteral("1"));
  select(QStringLiteral("été.zip"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList<Message>{kSplitDone});
  QCOMPARE(ReadFile(path(QStringLiteral("été.001"))), "zip  003" + source.left(1024));
  QCOMPARE(ReadFile(path(QStringLiteral("été.002"))), source.mid(1024, 1024));
  QCOMPARE(ReadFile(path(QStringLiteral("été.003"))), source.mid(2048));
  QCOMPARE(AllEntries(folder_), QStringList({"été.001", "été.002", "été.003", "été.zip"}));
  // The file list is not read again after a command.
  QVERIFY(
      recording_->control<QListWidget>("File1")->findItems("été.001", Qt::MatchExactly).isEmpty());

  recording_->clearMessages();
  QFile::remove(path(QStringLiteral("été.zip")));
  pointAt(folder_);
  select(QStringLiteral("été.001"));
  click("Joindre");
  QCOMPARE(recording_->messages(), QList<Message>{kJoinDone});
  QCOMPARE(ReadFile(path(QStringLiteral("été_Copie.zip"))), source);
  QVERIFY(Temporaries(folder_).isEmpty());
}

void CommandsTest::splitRefusals_data() {
  QTest::addColumn<QString>("sizeText");
  QTest::addColumn<bool>("selectFile");
  QTest::addColumn<QList<Message>>("shown");

  const QList<Message> none;
  QTest::newRow("not numeric, nothing selected") << "abc" << false << QList{kNotNumeric};
  QTest::newRow("not numeric, a file selected") << "12abc" << true << QList{kNotNumeric};
  QTest::newRow("empty") << "" << true << QList{kNotNumeric};
  QTest::newRow("valid size, nothing selected") << "700" << false << none;
  QTest::newRow("size 0, nothing selected") << "0" << false << none;
  QTest::newRow("size 0") << "0" << true << QList{kBadSize};
  QTest::newRow("size -5") << "-5" << true << QList{kBadSize};
  QTest::newRow("size 2097152") << "2097152" << true << QList{kBadSize};
  QTest::newRow("size 1e12") << "1e12" << true << QList{kBadSize};
}

void CommandsTest::splitRefusals() {
  QFETCH(QString, sizeText);
  QFETCH(bool, selectFile);
  QFETCH(QList<Message>, shown);

  WriteFile(path(QStringLiteral("source.bin")), Pattern(3000));
  openWindow();
  setSize(sizeText);
  if (selectFile) {
    select(QStringLiteral("source.bin"));
  }
  click("Decouper");
  QCOMPARE(recording_->messages(), shown);
  QCOMPARE(AllEntries(folder_), QStringList{"source.bin"});
  QCOMPARE(recording_->control<QComboBox>("Combo1")->currentText(), sizeText);
}

void CommandsTest::joinRefusals_data() {
  QTest::addColumn<QString>("selected");  // empty: nothing selected
  QTest::newRow("nothing selected") << "";
  QTest::newRow("a later piece") << "set.002";
  QTest::newRow("a name shorter than three characters") << "01";
}

void CommandsTest::joinRefusals() {
  QFETCH(QString, selected);
  WriteFile(path(QStringLiteral("set.001")), "bin  002abc");
  WriteFile(path(QStringLiteral("set.002")), "def");
  WriteFile(path(QStringLiteral("01")), "x");
  openWindow();
  if (!selected.isEmpty()) {
    select(selected);
  }
  click("Joindre");
  QCOMPARE(recording_->messages(), QList{kWrongFile});
  QCOMPARE(AllEntries(folder_), QStringList({"01", "set.001", "set.002"}));
}

void CommandsTest::sizeUnderACommaLocale() {
  // The numeric test follows the application's default locale; the conversion ignores it.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  const QByteArray source = Pattern(1500);
  WriteFile(path(QStringLiteral("data.bin")), source);
  openWindow();
  select(QStringLiteral("data.bin"));

  setSize(QStringLiteral("1.5"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kNotNumeric});

  recording_->clearMessages();
  setSize(QStringLiteral("1,9"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(ReadFile(path(QStringLiteral("data.001"))).size(), 8 + 1024);
  QCOMPARE(ReadFile(path(QStringLiteral("data.002"))), source.mid(1024));
}

void CommandsTest::engineGetsDoubledSeparatorAtARoot() {
  const QString root = QDir::rootPath();
  const std::string separator(1, QDir::separator().toLatin1());
  QCOMPARE(EnginePath(root, QStringLiteral("x.zip")), separator + separator + "x.zip");
  QCOMPARE(EnginePath(folder_, QStringLiteral("é.zip")),
           QDir::toNativeSeparators(folder_).toStdString() + separator + "\xC3\xA9.zip");
}

void CommandsTest::fileAtTheRoot() {
  if (!QFileInfo(QDir::rootPath()).isWritable()) {
    QSKIP("the root folder is not writable here");
  }
  QTemporaryFile file(QDir::rootPath() + QStringLiteral("morcelo-test-XXXXXX.bin"));
  QVERIFY(file.open());
  const QByteArray source = Pattern(1500);
  QCOMPARE(file.write(source), source.size());
  file.close();
  const QString name = QFileInfo(file.fileName()).fileName();
  const QString base = QDir::rootPath() + name.chopped(4);
  struct RemovePieces {
    QString base;
    ~RemovePieces() {
      for (const char* suffix : {".001", ".002", "_Copie.bin"}) {
        QFile::remove(base + QLatin1String(suffix));
      }
    }
  } removePieces{base};

  openWindow();
  pointAt(QDir::rootPath());
  setSize(QStringLiteral("1"));
  select(name);
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(ReadFile(base + ".002"), source.mid(1024));

  recording_->clearMessages();
  pointAt(QDir::rootPath());
  select(QFileInfo(base + ".001").fileName());
  click("Joindre");
  QCOMPARE(recording_->messages(), QList{kJoinDone});
  QCOMPARE(ReadFile(base + "_Copie.bin"), source);
}

void CommandsTest::secondCommandDuringACommand() {
  const QByteArray source = Pattern(40 * 1024);
  WriteFile(path(QStringLiteral("big.bin")), source);
  QVERIFY(QDir(folder_).mkpath(QStringLiteral("Sub")));
  WriteFile(path(QStringLiteral("Sub/other.txt")), "o");
  openWindow();
  setSize(QStringLiteral("1"));
  select(QStringLiteral("big.bin"));
  auto* decouper = recording_->control<QPushButton>("Decouper");
  auto* joindre = recording_->control<QPushButton>("Joindre");
  auto* file1 = recording_->control<QListWidget>("File1");
  Form1& form = recording_->form();

  bool buttonsDisabled = false;
  bool busyCursor = false;
  QStringList browsed;
  WhenReady during([this] { return !Temporaries(folder_).isEmpty(); },
                   [&] {
                     buttonsDisabled = !decouper->isEnabled() && !joindre->isEnabled();
                     busyCursor = QApplication::overrideCursor() &&
                                  QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                     QTest::mouseClick(decouper, Qt::LeftButton);
                     QTest::mouseClick(joindre, Qt::LeftButton);
                     // Clicks that still reach a handler start nothing either.
                     form.Decouper_Click();
                     form.Joindre_Click();
                     // Browsing goes on, and does not move the running split.
                     pointAt(path(QStringLiteral("Sub")));
                     for (int i = 0; i < file1->count(); ++i) {
                       browsed << file1->item(i)->text();
                     }
                   });
  click("Decouper");
  QVERIFY(during.ran());
  QVERIFY(buttonsDisabled);
  QVERIFY(busyCursor);
  QCOMPARE(browsed, QStringList{"other.txt"});
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(ReadFile(path(QStringLiteral("big.040"))), source.mid(39 * 1024));
  QVERIFY(!QFile::exists(path(QStringLiteral("big.041"))));
  QVERIFY(decouper->isEnabled() && joindre->isEnabled());
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(QApplication::focusWidget(), decouper);  // the pressed button has the focus again
}

void CommandsTest::closingDuringACommand() {
  const QByteArray source = Pattern(40 * 1024);
  WriteFile(path(QStringLiteral("data.bin")), source);
  WriteFile(path(QStringLiteral("data.001")), "old piece one");
  WriteFile(path(QStringLiteral("data.002")), "old piece two");
  openWindow();
  setSize(QStringLiteral("1"));
  select(QStringLiteral("data.bin"));
  Form1& form = recording_->form();

  // The program's own event loop: closing the window must end it.
  WhenReady during([this] { return Temporaries(folder_).size() >= 3; }, [&] { form.close(); });
  QTimer::singleShot(0, this, [this] { click("Decouper"); });
  QTimer tooLong;
  tooLong.setSingleShot(true);
  connect(&tooLong, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  tooLong.start(20000);
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(during.ran());
  QVERIFY(!form.isVisible());
  QVERIFY(recording_->messages().isEmpty());
  QCOMPARE(AllEntries(folder_), QStringList({"data.001", "data.002", "data.bin"}));
  QCOMPARE(ReadFile(path(QStringLiteral("data.001"))), "old piece one");
  QCOMPARE(ReadFile(path(QStringLiteral("data.002"))), "old piece two");
  QCOMPARE(ReadFile(path(QStringLiteral("data.bin"))), source);
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"

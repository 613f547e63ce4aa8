// Split and Join through the real buttons (mouse and keyboard) on real files, and their
// refusals.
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
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "engine_path.h"
#include "folder_list.h"
#include "fonctions.h"
#include "form1_fixture.h"
#ifdef __linux__
#include "small_disk.h"
#endif

namespace {

// Works the window's split and join commands end to end. A typical test writes files into a
// scratch folder, opens a recording Form1 on it, sets the size, selects a file and presses a
// button, then compares the recorded messages and the folder's entries with what it expects. Files
// have to be written before openWindow or pointAt, since those fill the file list and a command
// does not. A test that runs two commands clears the messages in between. Sets that need a
// checksum list or recovery files are made by calling Fonctions::SplitFile directly with a
// QuietHost.
const Message kBadSize{
    QStringLiteral("Erreur : taille invalide"),
    QStringLiteral(" veuillez entrer une taille comprise entre 1 et 2097151 Ko")};
const Message kWrongFile{
    QStringLiteral("Erreur : Mauvais fichier ... "),
    QStringLiteral(" veuillez selectionner un fichier dont l'extention se termine par 001 !")};

// A host for the splits that make a test's set: the last message it was shown, nothing else.
struct QuietHost : Fonctions::Host {
  void DoEvents() override {}
  void ShowMessage(Fonctions::MessageKind, const std::string& sTitle,
                   const std::string& sText) override {
    // Each message replaces the one before, so comparing this with the completion text also shows
    // that no error came after it.
    shown = sTitle + sText;
  }
  // Never asks to stop, so the split runs to its end or to its own error.
  bool StopRequested() override { return false; }
  std::string shown;
};

}  // namespace

class CommandsTest : public QObject, private WindowOnFolder {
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
  void returnAndEnterPressTheFocusedButton_data();
  void returnAndEnterPressTheFocusedButton();
  void aFailedSplitRemovesItsTemporariesBeforeItsMessage();
  void joinChecksTheSetsChecksumList();
  void joinRebuildsDamagedPiecesFromTheRecoveryFiles();
};

void CommandsTest::init() {
  // Qt Test runs init before each data row as well as each test, so no row finds files left by the
  // row before.
  newFolder();
}

void CommandsTest::cleanup() {
  recording_.reset();
  // Undoes the French default set by sizeUnderACommaLocale. Being in cleanup, it also runs when
  // that test fails halfway, so later tests do not inherit the comma.
  QLocale::setDefault(QLocale::system());
}

void CommandsTest::splitThenJoin() {
  // 2560 bytes at 1 Ko make three pieces: 1024, 1024 and 512 bytes.
  const QByteArray source = Pattern(2 * 1024 + 512);
  WriteFile(path(QStringLiteral("été.zip")), source);
  openWindow();
  setSize(QStringLiteral("1"));
  select(QStringLiteral("été.zip"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList<Message>{kSplitDone});
  // The first piece opens with eight characters, the extension and the number of pieces. They come
  // on top of the 1024 bytes of content, so this piece is 1032 bytes long.
  QCOMPARE(ReadFile(path(QStringLiteral("été.001"))), "zip  003" + source.left(1024));
  QCOMPARE(ReadFile(path(QStringLiteral("été.002"))), source.mid(1024, 1024));
  QCOMPARE(ReadFile(path(QStringLiteral("été.003"))), source.mid(2048));
  // Hidden entries are listed too, so this also shows that no temporary is left and that the
  // source is kept.
  QCOMPARE(AllEntries(folder_), QStringList({"été.001", "été.002", "été.003", "été.zip"}));
  // The file list is not read again after a command.
  QVERIFY(
      recording_->control<QListWidget>("File1")->findItems("été.001", Qt::MatchExactly).isEmpty());

  recording_->clearMessages();
  // With the source gone, the join has only the pieces to work from.
  QFile::remove(path(QStringLiteral("été.zip")));
  // Pointing at the folder again rereads it. Without this the new été.001 would not be in File1
  // and select would fail.
  pointAt(folder_);
  select(QStringLiteral("été.001"));
  click("Joindre");
  QCOMPARE(recording_->messages(), QList<Message>{kJoinDone});
  // The zip extension is no longer in any file name; it comes back from the start of the first
  // piece.
  QCOMPARE(ReadFile(path(QStringLiteral("été_Copie.zip"))), source);
  QVERIFY(Temporaries(folder_).isEmpty());
}

void CommandsTest::splitRefusals_data() {
  QTest::addColumn<QString>("sizeText");
  QTest::addColumn<bool>("selectFile");
  QTest::addColumn<QList<Message>>("shown");

  // A typed empty list, because the value streamed into a row must have exactly the column's type.
  const QList<Message> none;
  // The numeric test comes before the selection test: bad text is reported even with no file
  // selected.
  QTest::newRow("not numeric, nothing selected") << "abc" << false << QList{kNotNumeric};
  // The text must be numeric as a whole; it is not read as 12.
  QTest::newRow("not numeric, a file selected") << "12abc" << true << QList{kNotNumeric};
  QTest::newRow("empty") << "" << true << QList{kNotNumeric};
  QTest::newRow("valid size, nothing selected") << "700" << false << none;
  // The selection test comes before the range test: 0 is out of range, yet with nothing selected
  // no message appears.
  QTest::newRow("size 0, nothing selected") << "0" << false << none;
  QTest::newRow("size 0") << "0" << true << QList{kBadSize};
  QTest::newRow("size -5") << "-5" << true << QList{kBadSize};
  // One above the highest size accepted, 2097151.
  QTest::newRow("size 2097152") << "2097152" << true << QList{kBadSize};
  // Exponent notation passes the numeric test, so the refusal comes from the range.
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
  // A refused split leaves the folder as it was, with no piece and no temporary.
  QCOMPARE(AllEntries(folder_), QStringList{"source.bin"});
  // The refused text stays in the box, not reset or corrected.
  QCOMPARE(recording_->control<QComboBox>("Combo1")->currentText(), sizeText);
}

void CommandsTest::joinRefusals_data() {
  QTest::addColumn<QString>("selected");  // empty: nothing selected
  QTest::newRow("nothing selected") << "";
  QTest::newRow("a later piece") << "set.002";
  // Too short to hold the three final characters that the command looks for.
  QTest::newRow("a name shorter than three characters") << "01";
}

void CommandsTest::joinRefusals() {
  QFETCH(QString, selected);
  // A complete set of two pieces, so a refusal can only come from what is selected.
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

  // With French as the default locale the point is no decimal separator, so the text is not
  // numeric.
  setSize(QStringLiteral("1.5"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kNotNumeric});

  recording_->clearMessages();
  // The comma passes the French numeric test, but the conversion stops at it and yields 1. A
  // rounded 2 would put all 1500 bytes in one piece; here they make pieces of 1024 and 476 bytes.
  setSize(QStringLiteral("1,9"));
  click("Decouper");
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  QCOMPARE(ReadFile(path(QStringLiteral("data.001"))).size(), 8 + 1024);
  QCOMPARE(ReadFile(path(QStringLiteral("data.002"))), source.mid(1024));
}

void CommandsTest::engineGetsDoubledSeparatorAtARoot() {
  const QString root = QDir::rootPath();
  const std::string separator(1, QDir::separator().toLatin1());
  // The root already ends with a separator and another is still added before the name, giving
  // //x.zip where the separator is a slash.
  QCOMPARE(EnginePath(root, QStringLiteral("x.zip")), separator + separator + "x.zip");
  // An ordinary folder has no separator at its end, so just one is added. The name is expected in
  // UTF-8, where é is the two bytes C3 A9.
  QCOMPARE(EnginePath(folder_, QStringLiteral("é.zip")),
           QDir::toNativeSeparators(folder_).toStdString() + separator + "\xC3\xA9.zip");
}

void CommandsTest::fileAtTheRoot() {
  if (!QFileInfo(QDir::rootPath()).isWritable()) {
    QSKIP("the root folder is not writable here");
  }
  // The X's are replaced by a unique string, so the test meets no existing file. The file is
  // deleted when this object goes out of scope.
  QTemporaryFile file(QDir::rootPath() + QStringLiteral("morcelo-test-XXXXXX.bin"));
  QVERIFY(file.open());
  const QByteArray source = Pattern(1500);
  QCOMPARE(file.write(source), source.size());
  file.close();
  const QString name = QFileInfo(file.fileName()).fileName();
  // Drops ".bin", the four last characters, to get the stem that the pieces and the copy share.
  const QString base = QDir::rootPath() + name.chopped(4);
  struct RemovePieces {
    QString base;
    // A failing QCOMPARE returns from the test at once, so the removal sits in a destructor to
    // keep the root folder clean on that path too. Removing a file that was not made just returns
    // false.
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

// Qt gives the main Return key and the keypad's Enter different codes, so each button is tried
// with both.
void CommandsTest::returnAndEnterPressTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<Message>("shown");

  QTest::newRow("Return on Decouper") << "Decouper" << int(Qt::Key_Return) << kSplitDone;
  QTest::newRow("Enter on Decouper") << "Decouper" << int(Qt::Key_Enter) << kSplitDone;
  // The selected file is data.bin, not a first piece, so the refusal is the sign that the key
  // reached Joindre.
  QTest::newRow("Return on Joindre") << "Joindre" << int(Qt::Key_Return) << kWrongFile;
  QTest::newRow("Enter on Joindre") << "Joindre" << int(Qt::Key_Enter) << kWrongFile;
}

void CommandsTest::returnAndEnterPressTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(Message, shown);

  WriteFile(path(QStringLiteral("data.bin")), Pattern(1500));
  openWindow();
  setSize(QStringLiteral("1"));
  select(QStringLiteral("data.bin"));
  auto* pressed = recording_->control<QPushButton>(qPrintable(button));
  pressed->setFocus();
  QTest::keyClick(pressed, Qt::Key(key));
  QCOMPARE(recording_->messages(), QList{shown});
  // 1500 bytes at 1 Ko give a second piece, so data.002 must exist after the split rows and must
  // not after the join rows.
  QCOMPARE(QFile::exists(path(QStringLiteral("data.002"))), shown == kSplitDone);

  // Neither is the window's default button: elsewhere the key presses nothing.
  recording_->clearMessages();
  auto* file1 = recording_->control<QListWidget>("File1");
  file1->setFocus();
  for (const char* name : {"Decouper", "Joindre"}) {
    QVERIFY(!recording_->control<QPushButton>(name)->isDefault());
  }
  // The selection and size are still in place, so a key that reached either button would show a
  // message.
  QTest::keyClick(file1, Qt::Key(key));
  QVERIFY(recording_->messages().isEmpty());
}

// Another program fills the small disk while the split writes: by the time the error box opens,
// the split's temporaries are gone, so that the disk has room again while the user reads it.
void CommandsTest::aFailedSplitRemovesItsTemporariesBeforeItsMessage() {
#ifdef __linux__
  morcelo_test::SmallDisk disk(256 * 1024);
  if (!disk.Mounted()) {
    QSKIP("mounting a tmpfs needs root");
  }
  const QString folder = QString::fromStdString(morcelo_test::EnginePath(disk.path()));
  WriteFile(folder + QStringLiteral("/a.bin"), Pattern(100 * 1024));
  WriteFile(folder + QStringLiteral("/a.001"), "bin  002earlier piece one");
  WriteFile(folder + QStringLiteral("/a.002"), "earlier piece two");
  openWindow();
  pointAt(folder);
  // 100 Ko at 16 Ko make seven pieces, enough for the split to be caught in the middle.
  setSize(QStringLiteral("16"));
  select(QStringLiteral("a.bin"));
  // Slowed, so that the disk fills up while it runs (on its own thread).
  recording_->form().SetCommandTurn([] { QThread::msleep(20); });
  // Waits until two temporaries exist, so that the disk fills once writing is well under way. It
  // must be set up before the click, because its timer fires from the event loop turns taken
  // during the command.
  const WhenReady fill([&] { return Temporaries(folder).size() >= 2; },
                       [&] { disk.FillUp("filler"); });
  // Starts with a placeholder, so that the comparison with an empty list fails if no message was
  // ever shown.
  QStringList leftAtMessage{QStringLiteral("no message")};
  recording_->onMessage([&] { leftAtMessage = Temporaries(folder); });
  click("Decouper");

  // Makes sure that the error below follows from the filled disk.
  QVERIFY(fill.ran());
  QCOMPARE(recording_->messages().size(), 1);
  QCOMPARE(recording_->messages().front().title, QStringLiteral("Erreur : écriture impossible"));
  // The text is compared up to a.00 because the piece that fails depends on when the disk fills.
  QVERIFY2(recording_->messages().front().text.startsWith(
               QStringLiteral(" impossible d'écrire le fichier a.00")),
           qPrintable(recording_->messages().front().text));
  QCOMPARE(leftAtMessage, QStringList{});
  // The pieces of an earlier split carry the names that the new ones would take; a failed split
  // must leave their contents alone.
  QCOMPARE(ReadFile(folder + QStringLiteral("/a.001")), "bin  002earlier piece one");
  QCOMPARE(ReadFile(folder + QStringLiteral("/a.002")), "earlier piece two");
#else
  QSKIP("a small disk of its own needs Linux");
#endif
}

// A set split with its checksum list (as morcelo-cli decouper --controle does): the window's Join
// puts the copy in place only when every piece matches, and names every one that does not.
void CommandsTest::joinChecksTheSetsChecksumList() {
  QuietHost quiet;
  // 3172 bytes make four pieces, the last of 100 bytes.
  const QByteArray source = Pattern(3 * 1024 + 100);
  WriteFile(path(QStringLiteral("set.bin")), source);
  Fonctions::SplitFile(EnginePath(folder_, QStringLiteral("set.bin")), 1, quiet, {},
                       Fonctions::ChecksumList::kWrite);
  // The split reports its errors through the host, so a set that was not made shows here and not
  // later as a puzzling join.
  QCOMPARE(QString::fromStdString(quiet.shown), kSplitDone.title + kSplitDone.text);
  QFile::remove(path(QStringLiteral("set.bin")));
  QVERIFY(QFile::exists(path(QStringLiteral("set.000"))));
  openWindow();
  select(QStringLiteral("set.001"));
  click("Joindre");
  QCOMPARE(recording_->messages(), QList{kJoinDone});
  QCOMPARE(ReadFile(path(QStringLiteral("set_Copie.bin"))), source);

  // Same lengths, other bytes: one in piece 2, one in piece 4.
  for (const char* name : {"set.002", "set.004"}) {
    QByteArray bytes = ReadFile(path(QLatin1String(name)));
    // Flips one bit and keeps the length, so a comparison of sizes cannot notice it.
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
    WriteFile(path(QLatin1String(name)), bytes);
  }
  recording_->clearMessages();
  pointAt(folder_);
  select(QStringLiteral("set.001"));
  click("Joindre");
  const Message damaged{
      QStringLiteral("Erreur : morceau altéré"),
      QStringLiteral(" les morceaux set.002, set.004 ne correspondent pas à leur somme de "
                     "contrôle, veuillez les copier à nouveau")};
  // Both pieces are named in one message, so checking has to go on past the first mismatch.
  QCOMPARE(recording_->messages(), QList{damaged});
  QCOMPARE(ReadFile(path(QStringLiteral("set_Copie.bin"))), source);  // the earlier copy kept
  QVERIFY(Temporaries(folder_).isEmpty());
}

// A set split with two recovery volumes (as morcelo-cli decouper --reparation 2 does), one piece
// lost and one damaged: the window's Join rebuilds both into the copy, shows the completion, then
// a second box naming them; the pieces stay as they were. With three pieces damaged, the refusal.
void CommandsTest::joinRebuildsDamagedPiecesFromTheRecoveryFiles() {
  if (!Fonctions::kRecoveryFiles) {
    QSKIP("this build reads no recovery files");
  }
  QuietHost quiet;
  // 5220 bytes make six pieces.
  const QByteArray source = Pattern(5 * 1024 + 100);
  WriteFile(path(QStringLiteral("set.bin")), source);
  // The checksum list is left out, so the join has to find the damage without a set.000. The final
  // 2 asks for two recovery volumes, which allow two pieces to be rebuilt.
  Fonctions::SplitFile(EnginePath(folder_, QStringLiteral("set.bin")), 1, quiet, {},
                       Fonctions::ChecksumList::kLeaveOut, {}, 2);
  QCOMPARE(QString::fromStdString(quiet.shown), kSplitDone.title + kSplitDone.text);
  QFile::remove(path(QStringLiteral("set.bin")));
  QVERIFY(QFile::exists(path(QStringLiteral("set.vol001+01.par2"))));
  QFile::remove(path(QStringLiteral("set.003")));
  QByteArray bytes = ReadFile(path(QStringLiteral("set.005")));
  bytes[10] = static_cast<char>(bytes[10] ^ 1);
  WriteFile(path(QStringLiteral("set.005")), bytes);
  // Taken after the damage, so the comparison below shows that the join neither restores set.003
  // nor leaves anything but the copy.
  const QStringList before = AllEntries(folder_);
  const QByteArray pieceFive = ReadFile(path(QStringLiteral("set.005")));
  openWindow();
  select(QStringLiteral("set.001"));
  click("Joindre");
  const Message rebuilt{QStringLiteral("Message ..."),
                        QStringLiteral(" les morceaux set.003, set.005 étaient altérés ou "
                                       "manquants : ils ont été reconstruits à partir des "
                                       "fichiers de réparation")};
  // The extra parentheses keep the comma between the two messages from splitting the macro's
  // arguments.
  QCOMPARE(recording_->messages(), (QList{kJoinDone, rebuilt}));
  QCOMPARE(ReadFile(path(QStringLiteral("set_Copie.bin"))), source);
  QCOMPARE(ReadFile(path(QStringLiteral("set.005"))), pieceFive);
  QVERIFY(!QFile::exists(path(QStringLiteral("set.003"))));
  // The list is sorted by name and set_Copie.bin comes last in it, so the name can simply be
  // appended.
  QCOMPARE(AllEntries(folder_), before + QStringList{QStringLiteral("set_Copie.bin")});

  // Without this the earlier copy would still be there and the last check for its absence would
  // fail.
  QFile::remove(path(QStringLiteral("set_Copie.bin")));
  QFile::remove(path(QStringLiteral("set.001")));
  // Keeps the eight opening characters, so the number of pieces can still be read, but loses the
  // content. This is the third bad piece, one more than the two volumes can rebuild.
  WriteFile(path(QStringLiteral("set.001")), "bin  006");
  recording_->clearMessages();
  pointAt(folder_);
  select(QStringLiteral("set.001"));
  click("Joindre");
  const Message refused{QStringLiteral("Erreur : réparation impossible"),
                        QStringLiteral(" 3 morceaux sont altérés ou manquants (set.001, set.003, "
                                       "set.005) et les fichiers de réparation n'en reconstruisent "
                                       "que 2, veuillez copier à nouveau des morceaux ou des "
                                       "fichiers de réparation")};
  QCOMPARE(recording_->messages(), QList{refused});
  QVERIFY(!QFile::exists(path(QStringLiteral("set_Copie.bin"))));
  QVERIFY(Temporaries(folder_).isEmpty());
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"

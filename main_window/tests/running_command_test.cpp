// The window while a command runs: browsing goes on, a second command and the keys aimed at the
// size box change nothing, the caption shows how far it is, and closing asks before it stops.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "form1_fixture.h"
#include "message_boxes.h"

namespace {

// Enough pieces for a command to be caught in its middle. The delay given to SlowTurns sets how
// long it lasts: at one turn per piece, 5 ms make about 0.3 s and 50 ms make 3 s.
constexpr int kPieces = 60;

// A set of kPieces pieces of 1 KB, as a split of source into set.001, set.002, ... writes it.
void WriteSet(const QString& sFolder, const QByteArray& source) {
  // Pieces count from 1 but offsets from 0: piece 60 starts at 59 × 1024. Only piece 1 has the
  // header, here "bin  060", with the number of pieces on three digits.
  for (int n = 1; n <= kPieces; ++n) {
    const QByteArray data = source.mid((n - 1) * 1024, 1024);
    const QString name = sFolder + QStringLiteral("/set.%1").arg(n, 3, 10, QLatin1Char('0'));
    WriteFile(name,
              n == 1 ? "bin  " + QByteArray::number(kPieces).rightJustified(3, '0') + data : data);
  }
}

// A busy machine: every turn of the command costs that long, so that a small command lasts.
void SlowTurns(Form1& form, unsigned long milliseconds) {
  // The delay is captured by value, because the window calls the function long after this one has
  // returned.
  form.SetCommandTurn([milliseconds] { QThread::msleep(milliseconds); });
}

// A title the window took while a command ran, kept with its time so that the pace of the changes
// can be checked afterwards.
struct Caption {
  QString text;
  qint64 atMs;  // since the button was pressed
};

}  // namespace

// The tests act in the middle of a command through WhenReady, with temporary files in the folder
// as the sign that the command is under way. Its ran() is checked each time: without it, a command
// too quick to be caught would prove nothing.
class RunningCommandTest : public QObject, private WindowOnFolder {
  Q_OBJECT

 private slots:
  void init() { newFolder(); }
  void cleanup() { recording_.reset(); }
  void secondCommandDuringACommand();
  void keysDuringACommandChangeNothing_data();
  void keysDuringACommandChangeNothing();
  void progressInTheCaption_data();
  void progressInTheCaption();
  void closingDuringACommand();
  void answeringNoLetsTheCommandRunOn();
  void closingWithoutACommandAsksNothing();
  void theQuestion_data();
  void theQuestion();

 private:
  // The source, a set made of it, and the window on them with the size box at sSize.
  QByteArray prepare(const QString& sSize);
};

// The files are written before the window opens, so that its list holds both big.bin and the set.
// A test that needs another pace calls SlowTurns again afterwards. The source is returned for
// comparing the pieces or the copy with it.
QByteArray RunningCommandTest::prepare(const QString& sSize) {
  const QByteArray source = Pattern(kPieces * 1024);
  WriteFile(path(QStringLiteral("big.bin")), source);
  WriteSet(folder_, source);
  openWindow();
  SlowTurns(recording_->form(), 5);
  setSize(sSize);
  return source;
}

// A split of 40 KB at 1 KB makes 40 pieces. While it runs, both commands are tried again by click
// and by direct call, and the window moves to another folder; the split must still end as if
// nothing had happened.
void RunningCommandTest::secondCommandDuringACommand() {
  const QByteArray source = Pattern(40 * 1024);
  WriteFile(path(QStringLiteral("big.bin")), source);
  QVERIFY(QDir(folder_).mkpath(QStringLiteral("Sub")));
  WriteFile(path(QStringLiteral("Sub/other.txt")), "o");
  openWindow();
  SlowTurns(recording_->form(), 5);
  setSize(QStringLiteral("1"));
  select(QStringLiteral("big.bin"));
  auto* decouper = recording_->control<QPushButton>("Decouper");
  auto* joindre = recording_->control<QPushButton>("Joindre");
  auto* file1 = recording_->control<QListWidget>("File1");
  Form1& form = recording_->form();

  // What is seen during the command is only noted here and checked after it: a failing QVERIFY
  // inside the lambda would return from the lambda alone and let the test go on.
  bool buttonsDisabled = false;
  bool busyCursor = false;
  QStringList browsed;
  WhenReady during([this] { return !Temporaries(folder_).isEmpty(); },
                   [&] {
                     buttonsDisabled = !decouper->isEnabled() && !joindre->isEnabled();
                     // overrideCursor() is null when no cursor is set, so it is tested before its
                     // shape is read.
                     busyCursor = QApplication::overrideCursor() &&
                                  QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                     // The buttons should be disabled by now, so these clicks must have no effect;
                     // the direct calls below cover a click already on its way.
                     QTest::mouseClick(decouper, Qt::LeftButton);
                     QTest::mouseClick(joindre, Qt::LeftButton);
                     // Clicks that still reach a handler start nothing either.
                     form.Decouper_Click();
                     form.Joindre_Click();
                     // Browsing goes on, and does not move the running split.
                     pointAt(path(QStringLiteral("Sub")));
                     // Read at once, while the split still runs: it shows that the list follows
                     // the new folder without waiting for the end.
                     for (int i = 0; i < file1->count(); ++i) {
                       browsed << file1->item(i)->text();
                     }
                   });
  click("Decouper");
  QVERIFY(during.ran());
  QVERIFY(buttonsDisabled);
  QVERIFY(busyCursor);
  QCOMPARE(browsed, QStringList{"other.txt"});
  // A single message: the refused commands did not even report an error.
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  // The last piece starts at 39 × 1024. It lies in the first folder, although the window showed
  // Sub when the split ended.
  QCOMPARE(ReadFile(path(QStringLiteral("big.040"))), source.mid(39 * 1024));
  QVERIFY(!QFile::exists(path(QStringLiteral("big.041"))));
  QVERIFY(decouper->isEnabled() && joindre->isEnabled());
  // The wait cursor has to be taken off as often as it was set, or it would stay over the whole
  // program.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(QApplication::focusWidget(), decouper);  // the pressed button has the focus again
}

// The split would replace the two old pieces. Stopped in its middle, it must leave them as they
// were and add nothing: no temporary file and no data.003.
void RunningCommandTest::closingDuringACommand() {
  const QByteArray source = Pattern(40 * 1024);
  WriteFile(path(QStringLiteral("data.bin")), source);
  WriteFile(path(QStringLiteral("data.001")), "old piece one");
  WriteFile(path(QStringLiteral("data.002")), "old piece two");
  openWindow();
  setSize(QStringLiteral("1"));
  select(QStringLiteral("data.bin"));
  Form1& form = recording_->form();
  SlowTurns(form, 5);
  // Set before the split starts, since the question comes up inside the command.
  recording_->answerStop([] { return true; });  // "Oui"

  // The program's own event loop: closing the window must end it.
  WhenReady during([this] { return Temporaries(folder_).size() >= 3; }, [&] { form.close(); });
  // The click waits for the event loop, so that the command runs inside exec() as it does in the
  // program. Called directly, it would be over before exec() began.
  QTimer::singleShot(0, this, [this] { click("Decouper"); });
  QTimer tooLong;
  tooLong.setSingleShot(true);
  // If closing does not end the loop, this ends it after 20 s with code 1, and the comparison with
  // 0 fails instead of the test hanging.
  connect(&tooLong, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  tooLong.start(20000);
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(during.ran());
  QCOMPARE(recording_->questions(), 1);
  QVERIFY(!form.isVisible());
  // A command stopped by the user reports neither success nor an error.
  QVERIFY(recording_->messages().isEmpty());
  QCOMPARE(AllEntries(folder_), QStringList({"data.001", "data.002", "data.bin"}));
  QCOMPARE(ReadFile(path(QStringLiteral("data.001"))), "old piece one");
  QCOMPARE(ReadFile(path(QStringLiteral("data.002"))), "old piece two");
  QCOMPARE(ReadFile(path(QStringLiteral("data.bin"))), source);
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void RunningCommandTest::keysDuringACommandChangeNothing_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QString>("size");
  QTest::addColumn<Message>("done");
  QTest::newRow("split") << "Decouper"
                         << "big.bin"
                         << "1" << kSplitDone;
  // A size no piece needs, as a user leaves it after the split that made the set.
  QTest::newRow("join") << "Joindre"
                        << "set.001"
                        << "150000" << kJoinDone;
}

// Input reaches the size box in two ways here: through the focus, as from a user, and sent
// straight to the box, which goes round the focus. Neither may change the size, during the command
// or once it has ended.
void RunningCommandTest::keysDuringACommandChangeNothing() {
  QFETCH(QString, button);
  QFETCH(QString, selected);
  QFETCH(QString, size);
  QFETCH(Message, done);

  const QByteArray source = prepare(size);
  QVERIFY(QDir(folder_).mkpath(QStringLiteral("Sub")));
  // Sub was made after the window opened, so the folder is read again.
  pointAt(folder_);
  select(selected);
  auto* pressed = recording_->control<QPushButton>(qPrintable(button));
  auto* combo1 = recording_->control<QComboBox>("Combo1");

  QString focusedDuring;
  QStringList tabbedDuring;
  bool popupDuring = false;
  QString sizeDuring;
  WhenReady during([this] { return !Temporaries(folder_).isEmpty(); },
                   [&] {
                     // The pressed button is disabled during the command and cannot keep the
                     // focus. It has to go to Dir1, not to the size box, where the keys below
                     // would change the size.
                     focusedDuring = FocusedControl();
                     // Keys as the window system hands them on: to the focused widget.
                     for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_3,
                                         Qt::Key_0, Qt::Key_0, Qt::Key_Return}) {
                       QTest::keyClick(QApplication::focusWidget(), key);
                     }
                     // The focus moves with each Tab, so the focused widget is asked for again
                     // every time. The same number of Tabs does reach Combo1 after the command,
                     // which shows that its absence here is not due to too short a walk.
                     for (int i = 0; i < 6; ++i) {
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                       tabbedDuring << FocusedControl();
                     }
                     // Keys, a wheel turn and a click aimed at the size box itself.
                     QTest::keyClick(combo1, Qt::Key_Down);
                     // An editable box has its own line edit, which takes typed text separately
                     // from the box, so both are tried.
                     QTest::keyClicks(combo1->lineEdit(), QStringLiteral("300"));
                     QTest::keyClick(combo1->lineEdit(), Qt::Key_Down);
                     const QPointF centre = QRectF(combo1->rect()).center();
                     // A turn of -120 is one notch downwards, which would move an enabled box to
                     // its next entry.
                     QWheelEvent wheel(centre, combo1->mapToGlobal(centre), {}, {0, -120},
                                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                     QApplication::sendEvent(combo1, &wheel);
                     // The place of the arrow depends on the style, so the style is asked for it.
                     // initFrom fills in only what is common to all widgets; that the box is
                     // editable has to be added by hand.
                     QStyleOptionComboBox option;
                     option.initFrom(combo1);
                     option.editable = true;
                     const QRect arrow = combo1->style()->subControlRect(
                         QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo1);
                     QTest::mouseClick(combo1, Qt::LeftButton, {}, arrow.center());
                     // Noted first, then closed, so that a list that did open cannot get in the
                     // way of the rest of the test.
                     popupDuring = combo1->view()->isVisible();
                     combo1->hidePopup();
                     sizeDuring = combo1->currentText();
                   });
  // Pressed from the keyboard with the focus on it, so that the button has the focus to lose, and
  // to get back at the end.
  pressed->setFocus();
  QTest::keyClick(pressed, Qt::Key_Space);
  QVERIFY(during.ran());
  QCOMPARE(focusedDuring, QStringLiteral("Dir1"));
  QVERIFY2(!tabbedDuring.contains(QStringLiteral("Combo1")), qPrintable(tabbedDuring.join(u' ')));
  QVERIFY(!popupDuring);
  // Checked both during and after the command: a key that was merely held back until the end would
  // show up only in the second comparison.
  QCOMPARE(sizeDuring, size);
  QCOMPARE(combo1->currentText(), size);
  QCOMPARE(recording_->messages(), QList{done});
  if (button == QLatin1String("Decouper")) {
    QCOMPARE(ReadFile(path(QStringLiteral("big.060"))), source.mid(59 * 1024));
  } else {
    QCOMPARE(ReadFile(path(QStringLiteral("set_Copie.bin"))), source);
  }

  // Afterwards the pressed button has the focus again, and the size box takes input again.
  QCOMPARE(QApplication::focusWidget(), pressed);
  QStringList tabbedAfter;
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    tabbedAfter << FocusedControl();
  }
  QVERIFY2(tabbedAfter.contains(QStringLiteral("Combo1")), qPrintable(tabbedAfter.join(u' ')));
  combo1->setEditText(QStringLiteral("1400"));
  // Index 1 is the second entry, so Down has to lead to the third, "700". This shows that the box
  // handles keys again, and not only calls from the program.
  combo1->setCurrentIndex(1);
  QTest::keyClick(combo1, Qt::Key_Down);
  QCOMPARE(combo1->currentText(), QStringLiteral("700"));
}

void RunningCommandTest::progressInTheCaption_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QString>("word");
  QTest::addColumn<Message>("done");
  QTest::newRow("split") << "Decouper"
                         << "big.bin"
                         << "Découpage" << kSplitDone;
  QTest::newRow("join") << "Joindre"
                        << "set.001"
                        << "Jonction" << kJoinDone;
}

// Records each title with its time during a command slowed to at least three seconds, then checks
// the list from its end: the idle title, the wait for the device, and before these nothing but
// progress.
void RunningCommandTest::progressInTheCaption() {
  QFETCH(QString, button);
  QFETCH(QString, selected);
  QFETCH(QString, word);
  QFETCH(Message, done);

  prepare(QStringLiteral("1"));
  select(selected);
  Form1& form = recording_->form();
  QList<Caption> captions;
  // Started only just before the click, so that the times count from the press; the connection is
  // already made by then, and the first change is not missed.
  QElapsedTimer clock;
  connect(&form, &QWidget::windowTitleChanged, [&](const QString& sTitle) {
    captions.append({sTitle, clock.elapsed()});
  });
  SlowTurns(form, 50);  // one turn per piece: three seconds at least
  clock.start();
  click(qPrintable(button));
  // click() returns once the command has ended and its message has been given, so this is the
  // whole duration.
  const qint64 lasted = clock.elapsed();
  QCOMPARE(recording_->messages(), QList{done});
  // The title is back to idle before the end message appears, not after it is closed.
  QCOMPARE(recording_->captionsAtMessages(), QStringList{"Morcelo !!"});

  // "Morcelo !!" again, after the wait for the device, after the progress.
  QVERIFY2(captions.size() >= 6, qPrintable(QString::number(captions.size())));
  QCOMPARE(captions.takeLast().text, QStringLiteral("Morcelo !!"));
  QCOMPARE(captions.takeLast().text,
           QStringLiteral("Morcelo !! — %1 : écriture sur le disque").arg(word));
  // Group 2 is captured only when a time left is shown. Seconds are enough in the pattern: minutes
  // begin at 100 s, far beyond what this command needs.
  const QRegularExpression progress(
      QStringLiteral("^Morcelo !! — %1 : (\\d+) %(?:, reste (\\d+) s)?$").arg(word));
  QList<int> perCents;
  QList<int> secondsLeft;
  for (qsizetype i = 0; i < captions.size(); ++i) {
    const QRegularExpressionMatch match = progress.match(captions[i].text);
    QVERIFY2(match.hasMatch(), qPrintable(captions[i].text));
    perCents << match.captured(1).toInt();
    if (match.hasCaptured(2)) {
      // The time left only once the command has run two seconds.
      QVERIFY2(captions[i].atMs >= 2000, qPrintable(captions[i].text));
      secondsLeft << match.captured(2).toInt();
    }
    // At most four changes a second (a millisecond of slack for the two clocks' readings).
    if (i > 0) {
      // Each caption is compared with the one just before it; the first has none, and may come at
      // once.
      QVERIFY2(captions[i].atMs - captions[i - 1].atMs >= 249,
               qPrintable(QStringLiteral("%1 ms").arg(captions[i].atMs - captions[i - 1].atMs)));
    }
  }
  // Equal neighbours are allowed: the same per cent may come again with another time left.
  QVERIFY(std::is_sorted(perCents.begin(), perCents.end()));
  // At four changes a second, a run of three seconds gives about twelve captions, some 8 % apart.
  // The wide bounds leave room for a slow start while still proving that the progress was followed
  // throughout.
  QVERIFY2(perCents.front() < 25 && perCents.back() > 75,
           qPrintable(QStringLiteral("%1 % to %2 %").arg(perCents.front()).arg(perCents.back())));
  // 60 turns of 50 ms make the 3000 ms, which leaves about a second in which the time left can
  // show.
  QVERIFY2(lasted >= 3000 && !secondsLeft.isEmpty(), qPrintable(QString::number(lasted)));
  // Only the two ends are compared, because an estimate may rise a little on the way.
  QVERIFY(secondsLeft.back() <= secondsLeft.front());
}

void RunningCommandTest::answeringNoLetsTheCommandRunOn() {
  const QByteArray source = prepare(QStringLiteral("1"));
  select(QStringLiteral("big.bin"));
  Form1& form = recording_->form();
  SlowTurns(form, 10);  // about 0.6 s in all
  QStringList temporariesWhenAsked;
  QStringList temporariesAfterAnswer;
  QList<Message> messagesWhileAsked;
  // Runs in place of the question. Returning from it is the answer, so what it notes shows the
  // state before and after the command ended with the question still open.
  recording_->answerStop([&] {
    temporariesWhenAsked = Temporaries(folder_);
    // Longer than the command takes to its end: it runs on while the question is open, and its
    // message waits for the answer.
    QTest::qWait(2000);
    temporariesAfterAnswer = Temporaries(folder_);
    messagesWhileAsked = recording_->messages();
    return false;  // "Non"
  });
  WhenReady during([this] { return Temporaries(folder_).size() >= 3; }, [&] { form.close(); });
  click("Decouper");
  QVERIFY(during.ran());
  QCOMPARE(recording_->questions(), 1);
  // Fewer temporary files than pieces: the question came while the split still had work to do.
  QVERIFY2(temporariesWhenAsked.size() < kPieces, qPrintable(temporariesWhenAsked.join(u' ')));
  QCOMPARE(temporariesAfterAnswer, QStringList{});  // every piece in place
  QCOMPARE(messagesWhileAsked, QList<Message>{});
  QVERIFY(form.isVisible());
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  // Every piece is compared, since an error made while the question was open could be in any of
  // them.
  for (int n = 1; n <= kPieces; ++n) {
    const QByteArray piece =
        ReadFile(path(QStringLiteral("big.%1").arg(n, 3, 10, QLatin1Char('0'))));
    QCOMPARE(piece,
             (n == 1 ? QByteArray("bin  060") : QByteArray()) + source.mid((n - 1) * 1024, 1024));
  }
}

// The window must have forgotten the command once it ended. click() returns only after the end, so
// close() meets no running command and has to close the window without a question.
void RunningCommandTest::closingWithoutACommandAsksNothing() {
  prepare(QStringLiteral("1"));
  select(QStringLiteral("big.bin"));
  click("Decouper");  // a command that has ended
  QCOMPARE(recording_->messages(), QList{kSplitDone});
  recording_->form().close();
  QCOMPARE(recording_->questions(), 0);
  QVERIFY(!recording_->form().isVisible());
}

// Each row answers the real message box in its own way, and only "Oui" may stop the command. The
// answers are wrapped in std::function because every lambda has a type of its own, while a row's
// value must have exactly the type of its column.
void RunningCommandTest::theQuestion_data() {
  QTest::addColumn<std::function<void(QMessageBox*)>>("answer");
  QTest::addColumn<bool>("stop");
  auto press = [](const QString& sText) {
    // The text is copied into the lambda, which runs only when the box is up, long after press has
    // returned.
    return [sText](QMessageBox* box) {
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == sText) {
          QTest::mouseClick(button, Qt::LeftButton);
        }
      }
    };
  };
  auto type = [](Qt::Key key) { return [key](QMessageBox* box) { QTest::keyClick(box, key); }; };
  QTest::newRow("Oui") << std::function<void(QMessageBox*)>(press(QStringLiteral("Oui"))) << true;
  QTest::newRow("Non") << std::function<void(QMessageBox*)>(press(QStringLiteral("Non"))) << false;
  QTest::newRow("Return: the default")
      << std::function<void(QMessageBox*)>(type(Qt::Key_Return)) << false;
  QTest::newRow("Escape") << std::function<void(QMessageBox*)>(type(Qt::Key_Escape)) << false;
  // Closing the box without choosing must count as "Non", as Escape does.
  QTest::newRow("its close box") << std::function<void(QMessageBox*)>([](QMessageBox* box) {
    box->close();
  }) << false;
}

// AskStopQuestion returns only when the box is answered, so both timers are set before the call
// and fire in the event loop that the box runs.
void RunningCommandTest::theQuestion() {
  QFETCH(std::function<void(QMessageBox*)>, answer);
  QFETCH(bool, stop);

  QWidget window;
  window.show();
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString defaultButton;
  QString escapeButton;
  // Once the box is up, read it, then answer as the row says.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      return;  // the test fails on shown
    }
    shown = true;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (const QAbstractButton* button : box->buttons()) {
      buttons << button->text();
    }
    // The order of the buttons depends on the platform; sorted, they can be compared with one
    // fixed list.
    buttons.sort();
    // Without a default button the text stays empty, and the comparison with "Non" fails cleanly
    // instead of reading a null pointer.
    defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
    // Comes last, because the answer closes the box and everything has to be read from it before
    // that.
    answer(box);
  });
  QTimer tooLong;
  tooLong.setSingleShot(true);
  connect(&tooLong, &QTimer::timeout, [] {
    // If the answer had no effect, the box is closed after 10 s, so that the call below returns
    // and the test does not hang.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
  });
  tooLong.start(10000);
  QCOMPARE(AskStopQuestion(&window), stop);
  QVERIFY(shown);
  QCOMPARE(title, QStringLiteral("Morcelo !!"));
  QCOMPARE(text, QStringLiteral(" Une commande est en cours. Voulez-vous l'arrêter ?"));
  QCOMPARE(icon, QMessageBox::Question);
  QCOMPARE(buttons, QStringList({"Non", "Oui"}));
  QCOMPARE(defaultButton, QStringLiteral("Non"));
  QCOMPARE(escapeButton, QStringLiteral("Non"));
}

QTEST_MAIN(RunningCommandTest)
#include "running_command_test.moc"

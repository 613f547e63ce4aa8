#include "form1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "accessible_combo_box.h"
#include "drive_list.h"
#include "drives.h"
#include "engine_path.h"
#include "file_list.h"
#include "file_names.h"
#include "first_folder.h"
#include "folder_list.h"
#include "input_guard.h"
#include "messages.h"
#include "naming.h"
#include "size_text.h"
#include "window_texts.h"

namespace {

using window_texts::FromView;

// Positions and sizes are laid out in twips; 15 make one device-independent pixel.
constexpr int kTwipsPerPixel = 15;
constexpr QSize kClientTwips(6030, 3765);
// The layout was drawn for texts of this size; larger ones are cut off in the controls.
constexpr qreal kFontPoints = 8;

QRect ToPixels(const QRect& twips) {
  return {twips.x() / kTwipsPerPixel, twips.y() / kTwipsPerPixel, twips.width() / kTwipsPerPixel,
          twips.height() / kTwipsPerPixel};
}

// Makes the label's font smaller, when it must, until its text fits on one line.
void ShrinkToFit(QLabel* label) {
  constexpr qreal kSmallestPoints = 6;
  QFont font = label->font();
  while (QFontMetrics(font).horizontalAdvance(label->text()) > label->contentsRect().width() &&
         font.pointSizeF() > kSmallestPoints) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  label->setFont(font);
}

// The one local file or folder of a drag, when that is what it carries.
std::optional<QString> DroppedPath(const QMimeData* data) {
  const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
  if (urls.size() != 1 || !urls.front().isLocalFile()) {
    return std::nullopt;
  }
  const QString path = urls.front().toLocalFile();
  return QFileInfo::exists(path) ? std::optional(path) : std::nullopt;
}

// The window is a frame to assistive technologies, as a program's main window is; Qt would make
// it a plain pane.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("Form1") && object && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

Form1::Form1(ShowMessageFn showMessage, AskStopFn askStop, QWidget* parent)
    : QWidget(parent), showMessage_(std::move(showMessage)), askStop_(std::move(askStop)) {
  AccessibleComboBox::InstallFactory();
  static const bool windowFactoryInstalled = [] {
    QAccessible::installFactory(WindowFactory);
    return true;
  }();
  (void)windowFactoryInstalled;
  setWindowTitle(progress_caption::kIdle);
  setAcceptDrops(true);
  setFixedSize(ToPixels(QRect(QPoint(), kClientTwips)).size());
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  QFont smaller = font();
  smaller.setPointSizeF(kFontPoints);
  setFont(smaller);
  CreateControls();
  connect(Drive1, &DriveList::DriveChanged, this, &Form1::Drive1_Change);
  connect(Dir1, &FolderList::PathChanged, this, &Form1::Dir1_Change);
  connect(Decouper, &QPushButton::clicked, this, &Form1::Decouper_Click);
  connect(Joindre, &QPushButton::clicked, this, &Form1::Joindre_Click);
  Form_Load();
  if (const QScreen* shown = screen()) {
    move(shown->availableGeometry().center() - rect().center());
  }
}

void Form1::CreateControls() {
  Dir1 = new FolderList(this);
  File1 = new FileList(this);
  Drive1 = new DriveList(this);
  Decouper = new QPushButton(QStringLiteral("Decouper"), this);
  Joindre = new QPushButton(QStringLiteral("Joindre"), this);
  Combo1 = new QComboBox(this);
  Label1 = new QLabel(QStringLiteral("Taille des partitions :"), this);

  // In focus order; the label takes no focus.
  struct Place {
    QWidget* control;
    const char* name;
    QRect twips;
  };
  const Place places[] = {
      {Dir1, "Dir1", {720, 840, 1995, 1665}},      {File1, "File1", {3480, 840, 1995, 2040}},
      {Drive1, "Drive1", {720, 2640, 2055, 315}},  {Decouper, "Decouper", {3240, 240, 2625, 495}},
      {Joindre, "Joindre", {360, 240, 2625, 495}}, {Combo1, "Combo1", {2880, 3240, 2415, 315}},
      {Label1, "Label1", {1080, 3240, 1695, 255}},
  };
  QWidget* previous = nullptr;
  for (const Place& place : places) {
    place.control->setObjectName(QLatin1String(place.name));
    place.control->setGeometry(ToPixels(place.twips));
    if (previous && place.control->focusPolicy() != Qt::NoFocus) {
      setTabOrder(previous, place.control);
    }
    previous = place.control;
  }

  // Return and Enter press the focused button, as Space does; neither is the window's default.
  for (QPushButton* button : {Decouper, Joindre}) {
    button->setAutoDefault(true);
    button->setDefault(false);
  }
  Decouper->setToolTip(FromView(window_texts::kDecouperTip));
  Joindre->setToolTip(FromView(window_texts::kJoindreTip));
  Combo1->setEditable(true);
  // No completion: it would turn a typed "14" into "1400".
  Combo1->setCompleter(nullptr);
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  // A file dragged over the size box is for the window, not text to insert.
  Combo1->lineEdit()->setAcceptDrops(false);
  combo1Guard_ = new InputGuard(Combo1);
  ShrinkToFit(Label1);

  Dir1->setAccessibleName(QStringLiteral("Dossiers"));
  File1->setAccessibleName(QStringLiteral("Fichiers"));
  Drive1->setAccessibleName(QStringLiteral("Lecteur"));
  Label1->setBuddy(Combo1);
  Dir1->setFocus();
}

void Form1::Form_Load() {
  const QString programFolder = QCoreApplication::applicationDirPath();
  Dir1->SetPath(QString::fromStdString(
      first_folder::FirstFolder(programFolder.toStdString(), QDir::homePath().toStdString(),
                                QFileInfo(programFolder).isWritable())));
  Combo1->addItems({QStringLiteral("2800"), QStringLiteral("1400"), QStringLiteral("700"),
                    QStringLiteral("300")});
  // The offered size that the text reads is the current one, so that the arrows move on from it.
  const QString size = QStringLiteral("1400");
  Combo1->setCurrentIndex(Combo1->findText(size));
  Combo1->setEditText(size);
}

void Form1::Drive1_Change() {
  const QString folder =
      drives::CurrentFolderOn(Drive1->Drives(), Drive1->Drive(), QDir::currentPath());
  if (!Dir1->SetPath(folder)) {
    // A drive that cannot be read: back to the one shown before, the lists as they were.
    Drive1->ShowPrevious();
  }
}

void Form1::Dir1_Change() {
  File1->SetFolder(Dir1->Path());
}

void Form1::Decouper_Click() {
  if (commandRunning_) {
    return;
  }
  if (!size_text::IsNumeric(Combo1->currentText(), QLocale())) {
    showMessage_(this, FromView(window_texts::kNotNumericTitle),
                 FromView(window_texts::kNotNumeric));
    return;
  }
  const QByteArray name = SelectedFileName();
  if (name.isEmpty()) {
    return;
  }
  const std::optional<std::int32_t> sizeKB =
      size_text::ToSizeKB(size_text::ToWholeNumber(Combo1->currentText()));
  if (!sizeKB) {
    namespace msg = Fonctions::messages;
    showMessage_(this, FromView(msg::kBadSizeTitle), FromView(msg::kBadSize));
    return;
  }
  const std::string sPath = FullPath(name);
  RunCommand(progress_caption::Command::kSplit,
             [&](Fonctions::Host& host) { Fonctions::SplitFile(sPath, *sizeKB, host); });
}

void Form1::Joindre_Click() {
  if (commandRunning_) {
    return;
  }
  const QByteArray name = SelectedFileName();
  if (!Fonctions::NamesPieceOne(name.toStdString())) {
    namespace msg = Fonctions::messages;
    showMessage_(this, FromView(msg::kWrongFileTitle), FromView(msg::kWrongFile));
    return;
  }
  const std::string sPath = FullPath(name);
  RunCommand(progress_caption::Command::kJoin,
             [&](Fonctions::Host& host) { Fonctions::JoinPieces(sPath, host); });
}

void Form1::EndSession() {
  sessionEnding_ = true;
  if (QWidget* box = QApplication::activeModalWidget()) {
    box->close();  // the question on closing, or a message: nobody is there to answer it
  }
  if (commandRunning_) {
    RequestStop();  // EndCommand() closes the window once the command has stopped
    return;
  }
  close();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (commandRunning_ && !stopRequested_) {
    // The command runs on while the question is open; a message of its waits for the answer.
    if (asking_) {
      event->ignore();
      return;
    }
    asking_ = true;
    host_->HoldMessages(true);
    const bool stop = askStop_(this);
    host_->HoldMessages(false);
    asking_ = false;
    if (!stop) {
      event->ignore();
      return;
    }
    // The command stops at once and removes its temporary files; then the program ends with
    // the window.
    RequestStop();
  }
  QWidget::closeEvent(event);
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedPath(event->mimeData())) {
    event->acceptProposedAction();
  }
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedPath(event->mimeData())) {
    event->acceptProposedAction();
  }
}

void Form1::dropEvent(QDropEvent* event) {
  if (const std::optional<QString> path = DroppedPath(event->mimeData())) {
    event->acceptProposedAction();
    OpenPath(*path);
  }
}

bool Form1::OpenPath(const QString& sPath) {
  const QFileInfo info(sPath);
  if (!info.exists()) {
    return false;
  }
  if (!Dir1->SetPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath())) {
    return false;
  }
  Drive1->ShowDriveOf(Dir1->Path());
  if (!info.isDir()) {
    SelectFile(QFile::encodeName(info.fileName()));
  }
  return true;
}

bool Form1::OpenNativePath(const QByteArray& path) {
#ifdef Q_OS_WIN
  return OpenPath(QString::fromUtf8(path));
#else
  const QString text = file_names::FromNative(path);
  if (!file_names::HasEscapes(text)) {
    return OpenPath(text);
  }
  // Qt's file calls would lose the bytes that are not text: the system's own look, and the file
  // found in its folder by its bytes.
  struct stat status {};
  if (::stat(path.constData(), &status) != 0) {
    return false;
  }
  const bool folder = S_ISDIR(status.st_mode);
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray parent = slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1));
  if (!Dir1->SetPath(file_names::FromNative(folder ? path : parent))) {
    return false;
  }
  Drive1->ShowDriveOf(Dir1->Path());
  if (!folder) {
    SelectFile(path.mid(slash + 1));
  }
  return true;
#endif
}

void Form1::SelectFile(const QByteArray& name) {
  QListWidgetItem* found = nullptr;
  for (int i = 0; i < File1->count() && !found; ++i) {
    if (FileList::NameOf(File1->item(i)) == name) {
      found = File1->item(i);
    }
  }
#ifdef Q_OS_WIN
  // Names differ in case only where the file system ignores it.
  for (int i = 0; i < File1->count() && !found; ++i) {
    if (File1->item(i)->text().compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0) {
      found = File1->item(i);
    }
  }
#endif
  if (found) {
    File1->setCurrentItem(found);
    File1->scrollToItem(found);
  }
}

QByteArray Form1::SelectedFileName() const {
  for (int i = 0; i < File1->count(); ++i) {
    if (File1->item(i)->isSelected()) {
      return FileList::NameOf(File1->item(i));
    }
  }
  return {};
}

std::string Form1::FullPath(const QByteArray& name) const {
  return EnginePath(Dir1->Path(), name);
}

void Form1::RunCommand(progress_caption::Command kind,
                       const std::function<void(Fonctions::Host&)>& command) {
  BeginCommand();
  WindowHost host(this, kind, showMessage_);
  host.SetTurn(commandTurn_);
  host_ = &host;
  struct EndOnReturn {
    Form1* form;
    ~EndOnReturn() {
      form->host_ = nullptr;
      form->EndCommand();
    }
  } end{this};
  host.Run(command);
}

void Form1::RequestStop() {
  stopRequested_ = true;
  host_->RequestStop();
}

void Form1::BeginCommand() {
  commandRunning_ = true;
  stopRequested_ = false;
  QWidget* focused = QApplication::focusWidget();
  pressed_ = focused == Decouper || focused == Joindre ? focused : nullptr;
  // Disabling the pressed button would hand the focus on along the focus order, past the other
  // button into the size box, where the arrows of a user waiting for the end change the size.
  if (pressed_ || (focused && (focused == Combo1 || Combo1->isAncestorOf(focused)))) {
    Dir1->setFocus(Qt::OtherFocusReason);
  }
  Decouper->setEnabled(false);
  Joindre->setEnabled(false);
  combo1Guard_->SetOn(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void Form1::EndCommand() {
  QApplication::restoreOverrideCursor();
  combo1Guard_->SetOn(false);
  Decouper->setEnabled(true);
  Joindre->setEnabled(true);
  if (pressed_) {
    pressed_->setFocus(Qt::OtherFocusReason);
  }
  setWindowTitle(progress_caption::kIdle);
  commandRunning_ = false;
  if (sessionEnding_) {
    close();
  }
}

#include "form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "drive_list.h"
#include "drives.h"
#include "engine_path.h"
#include "file_list.h"
#include "folder_list.h"
#include "messages.h"
#include "naming.h"
#include "size_text.h"

namespace {

// Positions and sizes are laid out in twips; 15 make one device-independent pixel.
constexpr int kTwipsPerPixel = 15;
constexpr QSize kClientTwips(6030, 3765);
// The layout was drawn for texts of this size; larger ones are cut off in the controls.
constexpr qreal kFontPoints = 8;

QRect ToPixels(const QRect& twips) {
  return {twips.x() / kTwipsPerPixel, twips.y() / kTwipsPerPixel, twips.width() / kTwipsPerPixel,
          twips.height() / kTwipsPerPixel};
}

const QString kCaption = QStringLiteral("Morcelo !!");
const QString kNotNumericTitle = QStringLiteral("Erreur : valeur non numérique");
const QString kNotNumeric = QStringLiteral(" veuillez entrer une valeur numérique");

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

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Disables the command buttons and shows the busy cursor for as long as a command runs.
class RunningCommand {
 public:
  RunningCommand(bool& running, bool& stopRequested, QPushButton* first, QPushButton* second)
      : running_(running), buttons_{first, second}, focused_(QApplication::focusWidget()) {
    running_ = true;
    stopRequested = false;
    for (QPushButton* button : buttons_) {
      button->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~RunningCommand() {
    QApplication::restoreOverrideCursor();
    for (QPushButton* button : buttons_) {
      button->setEnabled(true);
    }
    // Disabling the pressed button moved the focus on; give it back.
    for (QPushButton* button : buttons_) {
      if (focused_ == button) {
        button->setFocus();
      }
    }
    running_ = false;
  }
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

 private:
  bool& running_;
  QPushButton* buttons_[2];
  QPointer<QWidget> focused_;
};

}  // namespace

Form1::Form1(ShowMessageFn showMessage, QWidget* parent)
    : QWidget(parent), showMessage_(std::move(showMessage)) {
  setWindowTitle(kCaption);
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

  for (QPushButton* button : {Decouper, Joindre}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  Combo1->setEditable(true);
  // No completion: it would turn a typed "14" into "1400".
  Combo1->setCompleter(nullptr);
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  ShrinkToFit(Label1);
  Dir1->setFocus();
}

void Form1::Form_Load() {
  Dir1->SetPath(QCoreApplication::applicationDirPath());
  Combo1->addItems({QStringLiteral("2800"), QStringLiteral("1400"), QStringLiteral("700"),
                    QStringLiteral("300")});
  Combo1->setEditText(QStringLiteral("1400"));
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
    showMessage_(this, kNotNumericTitle, kNotNumeric);
    return;
  }
  const QString name = SelectedFileName();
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
  RunCommand([&](Fonctions::Host& host) { Fonctions::SplitFile(sPath, *sizeKB, host); });
}

void Form1::Joindre_Click() {
  if (commandRunning_) {
    return;
  }
  const QString name = SelectedFileName();
  if (!Fonctions::NamesPieceOne(name.toStdString())) {
    namespace msg = Fonctions::messages;
    showMessage_(this, FromView(msg::kWrongFileTitle), FromView(msg::kWrongFile));
    return;
  }
  const std::string sPath = FullPath(name);
  RunCommand([&](Fonctions::Host& host) { Fonctions::JoinPieces(sPath, host); });
}

void Form1::closeEvent(QCloseEvent* event) {
  if (commandRunning_) {
    // The command stops at its next turn and removes its temporary files; then the program
    // ends with the window.
    stopRequested_ = true;
  }
  QWidget::closeEvent(event);
}

QString Form1::SelectedFileName() const {
  for (int i = 0; i < File1->count(); ++i) {
    if (File1->item(i)->isSelected()) {
      return File1->item(i)->text();
    }
  }
  return {};
}

std::string Form1::FullPath(const QString& sName) const {
  return EnginePath(Dir1->Path(), sName);
}

void Form1::RunCommand(const std::function<void(Fonctions::Host&)>& command) {
  const RunningCommand running(commandRunning_, stopRequested_, Decouper, Joindre);
  WindowHost host(this, showMessage_, stopRequested_);
  command(host);
}

// Form1, the program's only window: pick a drive, a folder and a file, a piece size, and split
// the file or join its set. The controls carry the names they have in the design (Dir1, File1,
// ...), as their object names too.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "message_boxes.h"
#include "progress_caption.h"
#include "window_host.h"

class QComboBox;
class QLabel;
class QPushButton;
class DriveList;
class FileList;
class FolderList;
class InputGuard;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(ShowMessageFn showMessage = ShowInformationBox,
                 AskStopFn askStop = AskStopQuestion, QWidget* parent = nullptr);

  // The session ends (a signal at logout): stops the running command without asking, closes a
  // box that the window shows, and closes the window once the command has stopped; the
  // program then ends.
  void EndSession();

  // Points the drive, folder and file lists at the folder of sPath, a file or a folder, and
  // selects the file there. False, and nothing changed, when it does not exist or its folder
  // cannot be listed.
  bool OpenPath(const QString& sPath);
  // The same for a path in the system's own bytes, as the command line gives it: a file whose
  // name is not valid UTF-8 is found by its bytes.
  bool OpenNativePath(const QByteArray& path);

  // Runs on a command's own thread at each of its turns: tests slow a small command so.
  void SetCommandTurn(std::function<void()> turn) { commandTurn_ = std::move(turn); }

 public slots:
  void Drive1_Change();
  void Dir1_Change();
  void Decouper_Click();
  void Joindre_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Form_Load();
  void CreateControls();
  // The selected file's name in the system's bytes; empty when none is selected.
  QByteArray SelectedFileName() const;
  std::string FullPath(const QByteArray& name) const;
  void SelectFile(const QByteArray& name);
  // Runs one engine command off the window's thread (on it when the system refuses a thread),
  // and returns once it has ended, with the buttons disabled, the size box deaf, the busy cursor
  // and the progress in the caption meanwhile.
  void RunCommand(progress_caption::Command kind,
                  const std::function<void(Fonctions::Host&)>& command);
  void BeginCommand();
  void EndCommand();
  void RequestStop();

  ShowMessageFn showMessage_;
  AskStopFn askStop_;
  // Set while a command runs; a click that still reaches a handler then does nothing.
  bool commandRunning_ = false;
  // Set when the window is closed during a command, which then stops at its next look.
  bool stopRequested_ = false;
  // Set while the question on closing is open.
  bool asking_ = false;
  // Set once the session ends: the window closes as soon as no command runs.
  bool sessionEnding_ = false;
  // The command button that had the focus when the command began, to give it back.
  QPointer<QWidget> pressed_;
  // The running command's host.
  WindowHost* host_ = nullptr;
  std::function<void()> commandTurn_;

  FolderList* Dir1 = nullptr;
  FileList* File1 = nullptr;
  DriveList* Drive1 = nullptr;
  QPushButton* Decouper = nullptr;
  QPushButton* Joindre = nullptr;
  QComboBox* Combo1 = nullptr;
  QLabel* Label1 = nullptr;
  InputGuard* combo1Guard_ = nullptr;
};

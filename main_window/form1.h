// Form1, the program's only window: pick a drive, a folder and a file, a piece size, and split
// the file or join its set. The controls carry the names they have in the design (Dir1, File1,
// ...), as their object names too.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "window_host.h"

class QComboBox;
class QLabel;
class QPushButton;
class DriveList;
class FileList;
class FolderList;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(ShowMessageFn showMessage = ShowInformationBox, QWidget* parent = nullptr);

 public slots:
  void Drive1_Change();
  void Dir1_Change();
  void Decouper_Click();
  void Joindre_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void CreateControls();
  QString SelectedFileName() const;
  std::string FullPath(const QString& sName) const;
  // Runs one engine command with the buttons disabled and the busy cursor.
  void RunCommand(const std::function<void(Fonctions::Host&)>& command);

  ShowMessageFn showMessage_;
  // Set while a command runs; a click that still reaches a handler then does nothing.
  bool commandRunning_ = false;
  // Set when the window is closed during a command, which then stops at its next turn.
  bool stopRequested_ = false;

  FolderList* Dir1 = nullptr;
  FileList* File1 = nullptr;
  DriveList* Drive1 = nullptr;
  QPushButton* Decouper = nullptr;
  QPushButton* Joindre = nullptr;
  QComboBox* Combo1 = nullptr;
  QLabel* Label1 = nullptr;
};

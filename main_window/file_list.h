// File1: the names of the files of one folder, hidden and system files left out, in the order of
// the user's language. Each entry shows its name as text and keeps the name's own bytes.
#pragma once

#include <QByteArray>
#include <QListWidget>
#include <QString>

class FileList : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(QWidget* parent = nullptr);

  // Reads the folder's files again; afterwards no entry is selected. Nothing else re-reads them.
  void SetFolder(const QString& sFolder);
  // The name of an entry as the system has it.
  static QByteArray NameOf(const QListWidgetItem* item);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

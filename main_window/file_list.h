// File1: the names of the files of one folder, hidden and system files left out, in the order of
// the user's language.
#pragma once

#include <QListWidget>
#include <QString>

class FileList : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(QWidget* parent = nullptr);

  // Reads the folder's files again; afterwards no entry is selected. Nothing else re-reads them.
  void SetFolder(const QString& sFolder);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

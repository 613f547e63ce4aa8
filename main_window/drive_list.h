// Drive1: a drop-down of the system's drives, showing one of them.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent = nullptr);

  // Offers these drives (roots in Qt's form) and shows the one that holds the process's current
  // folder, without a change notification.
  void SetDrives(const QStringList& roots);
  QStringList Drives() const;
  // Root of the drive shown.
  QString Drive() const;
  // Shows again the drive shown before the last choice, without a change notification.
  void ShowPrevious();
  // Shows the drive that holds sFolder, without a change notification.
  void ShowDriveOf(const QString& sFolder);

 signals:
  // The user or the program chose another drive.
  void DriveChanged();

 private:
  void OnIndexChanged(int index);
  // Assistive technologies read the drive shown as the list's description, which they are told
  // of as it changes; a drop-down's value alone is not spoken when it changes.
  void DescribeDrive();

  int shown_ = -1;
  int previous_ = -1;
};

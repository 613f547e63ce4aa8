/*
 * Fills a drop-down with drive roots, each entry showing the native form and keeping Qt's form as
 * its data, and remembers the index shown and the one before it. A user's choice passes through
 * OnIndexChanged, which shifts these two and tells the listeners. The setters block signals, so
 * they must update both indices and the description themselves.
 */
#include "drive_list.h"

#include <QDir>
#include <QSignalBlocker>

#include "cut_text_tooltips.h"
#include "drives.h"

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, &DriveList::OnIndexChanged);
  SetDrives(drives::SystemDrives());
  CutTextToolTips::Install(this);
}

void DriveList::SetDrives(const QStringList& roots) {
  const QSignalBlocker quiet(this);
  clear();
  for (const QString& root : roots) {
    addItem(QDir::toNativeSeparators(root), root);
  }
  const QString current = drives::DriveOf(roots, QDir::currentPath());
  setCurrentIndex(static_cast<int>(roots.indexOf(current)));
  shown_ = previous_ = currentIndex();
  DescribeDrive();
}

QStringList DriveList::Drives() const {
  QStringList roots;
  for (int i = 0; i < count(); ++i) {
    roots << itemData(i).toString();
  }
  return roots;
}

QString DriveList::Drive() const {
  return currentData().toString();
}

void DriveList::ShowPrevious() {
  const QSignalBlocker quiet(this);
  setCurrentIndex(previous_);
  shown_ = previous_;
  DescribeDrive();
}

void DriveList::ShowDriveOf(const QString& sFolder) {
  const int index = static_cast<int>(Drives().indexOf(drives::DriveOf(Drives(), sFolder)));
  if (index < 0) {
    return;
  }
  const QSignalBlocker quiet(this);
  setCurrentIndex(index);
  shown_ = previous_ = index;
  DescribeDrive();
}

void DriveList::OnIndexChanged(int index) {
  // Choosing entry 2 while entry 0 is shown leaves previous_ at 0 and shown_ at 2, so ShowPrevious
  // can go back to 0.
  previous_ = shown_;
  shown_ = index;
  DescribeDrive();
  emit DriveChanged();
}

void DriveList::DescribeDrive() {
  setAccessibleDescription(currentText());
}

#include "file_list.h"

#include <QDir>

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileList::SetFolder(const QString& sFolder) {
  clear();
  // Without QDir::Hidden and QDir::System, hidden files, devices, sockets and broken links stay
  // out.
  addItems(QDir(sFolder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

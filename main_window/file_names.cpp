#include "file_names.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace file_names {

std::vector<QByteArray> VisibleFilesIn(const QString& sFolder) {
  std::vector<QByteArray> names;
#ifdef Q_OS_WIN
  for (const QString& name : QDir(sFolder).entryList(QDir::Files, QDir::Unsorted)) {
    names.push_back(name.toUtf8());
  }
#else
  DIR* folder = ::opendir(QFile::encodeName(sFolder).constData());
  if (!folder) {
    return names;
  }
  const int fd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    struct stat status {};
    if (entry->d_name[0] != '.' && ::fstatat(fd, entry->d_name, &status, 0) == 0 &&
        S_ISREG(status.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(folder);
#endif
  return names;
}

QString Shown(const QByteArray& name) {
  QString shown = QString::fromUtf8(name);
  for (QChar& c : shown) {
    if (c.unicode() < 0x20) {
      c = QChar(0x2400 + c.unicode());
    } else if (c.unicode() == 0x7F) {
      c = QChar(0x2421);
    }
  }
  return shown;
}

bool IsText(const QByteArray& name) {
  return QFile::encodeName(QFile::decodeName(name)) == name;
}

}  // namespace file_names

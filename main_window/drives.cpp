#include "drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <string_view>

namespace drives {

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

bool IsSelfOrAncestor(const QString& sFolder, const QString& sPath) {
  if (sPath.compare(sFolder, kPathCase) == 0) {
    return true;
  }
  const QString prefix = sFolder.endsWith(u'/') ? sFolder : sFolder + u'/';
  return sPath.startsWith(prefix, kPathCase);
}

}  // namespace

bool IsUserVolume(const QString& sRoot, const QByteArray& fileSystemType) {
  static constexpr std::array<std::string_view, 25> kPseudoTypes = {
      "autofs",   "binfmt_misc", "bpf",      "cgroup",  "cgroup2",    "configfs",   "debugfs",
      "devpts",   "devtmpfs",    "efivarfs", "fusectl", "hugetlbfs",  "mqueue",     "nsfs",
      "overlay",  "proc",        "pstore",   "ramfs",   "rpc_pipefs", "securityfs", "selinuxfs",
      "squashfs", "sysfs",       "tracefs",  "rootfs"};
  static constexpr std::array<std::string_view, 6> kSystemTrees = {"/proc", "/sys",     "/dev",
                                                                   "/run",  "/var/run", "/snap"};
  const std::string_view type(fileSystemType.constData(),
                              static_cast<std::size_t>(fileSystemType.size()));
  if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) {
    return false;
  }
  return std::none_of(kSystemTrees.begin(), kSystemTrees.end(), [&sRoot](std::string_view tree) {
    return IsSelfOrAncestor(QString::fromLatin1(tree), sRoot);
  });
}

QStringList SystemDrives() {
  QStringList roots;
#ifdef Q_OS_WIN
  for (const QFileInfo& drive : QDir::drives()) {
    roots << drive.absolutePath();
  }
#else
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    if (root != u"/" && IsUserVolume(root, volume.fileSystemType()) && QFileInfo(root).isDir()) {
      roots << root;
    }
  }
  roots.sort();
  roots.removeDuplicates();
  roots.prepend(QStringLiteral("/"));
#endif
  return roots;
}

QString DriveOf(const QStringList& roots, const QString& sPath) {
  QString best;
  for (const QString& root : roots) {
    if (IsSelfOrAncestor(root, sPath) && root.size() > best.size()) {
      best = root;
    }
  }
  return best;
}

QString CurrentFolderOn(const QStringList& roots, const QString& sDrive, const QString& sCurrent) {
  return DriveOf(roots, sCurrent).compare(sDrive, kPathCase) == 0 ? sCurrent : sDrive;
}

}  // namespace drives

/*
 * Works out which mounted volumes to offer and which of them holds a path. Off Windows,
 * SystemDrives passes the kernel's mount table to UserVolumesOfMountTable, or asks QStorageInfo
 * when that table cannot be opened; both ways filter through IsUserVolume. DriveOf and
 * CurrentFolderOn then match paths against the resulting roots by their text alone, without
 * reading the disk.
 */
#include "drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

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
  // The closing slash keeps /media/a from holding /media/ab. The root "/" already ends with one,
  // and a second would match no clean path.
  const QString prefix = sFolder.endsWith(u'/') ? sFolder : sFolder + u'/';
  return sPath.startsWith(prefix, kPathCase);
}

// A field of the mount table, whose spaces, tabs, line breaks and backslashes are written as
// octal escapes (\040 for a space).
QByteArray Unescaped(const QByteArray& field) {
  QByteArray text;
  for (qsizetype i = 0; i < field.size(); ++i) {
    // An escape needs three characters after the backslash: \040 gives 32, a space. \777 would be
    // 511, more than a byte holds, so it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool octal = false;
      const int value = field.mid(i + 1, 3).toInt(&octal, 8);
      if (octal && value < 256) {
        text += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

}  // namespace

bool IsUserVolume(const QString& sRoot, const QByteArray& fileSystemType) {
  // Sandbox images (snaps, AppImages) and the desktop's portals are not volumes of the user's.
  static constexpr std::array<std::string_view, 30> kPseudoTypes = {
      "autofs",          "binfmt_misc",   "bpf",         "cgroup",
      "cgroup2",         "configfs",      "debugfs",     "devpts",
      "devtmpfs",        "efivarfs",      "fusectl",     "hugetlbfs",
      "mqueue",          "nsfs",          "overlay",     "proc",
      "pstore",          "ramfs",         "rpc_pipefs",  "securityfs",
      "selinuxfs",       "squashfs",      "sysfs",       "tracefs",
      "rootfs",          "fuse.snapfuse", "fuse.portal", "fuse.lxcfs",
      "fuse.gvfsd-fuse", "fuse.appimage"};
  static constexpr std::array<std::string_view, 8> kSystemTrees = {
      "/proc", "/sys", "/dev", "/run", "/var/run", "/snap", "/var/lib", "/boot"};
  const std::string_view type(fileSystemType.constData(),
                              static_cast<std::size_t>(fileSystemType.size()));
  if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) {
    return false;
  }
  return std::none_of(kSystemTrees.begin(), kSystemTrees.end(), [&sRoot](std::string_view tree) {
    return IsSelfOrAncestor(QString::fromLatin1(tree), sRoot);
  });
}

QStringList UserVolumesOfMountTable(const QByteArray& mountInfo) {
  struct Mount {
    QByteArray device;  // major:minor
    QByteArray folder;  // the folder of the file system mounted there, "/" for all of it
    QString point;
    QByteArray type;
  };
  std::vector<Mount> mounts;
  for (const QByteArray& line : mountInfo.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // The number of optional fields before the lone "-" varies, so the type is found as the field
    // after it, not at a fixed position.
    const auto dash = std::find(fields.begin(), fields.end(), QByteArray("-"));
    // Also drops the empty piece that split leaves after the last line break, and guards the
    // reading of fields[4] below.
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) {
      continue;
    }
    mounts.push_back(
        {fields[2], Unescaped(fields[3]), QFile::decodeName(Unescaped(fields[4])), *(dash + 1)});
  }
  QStringList roots;
  std::vector<QByteArray> shownDevices;
  for (const Mount& mount : mounts) {
    if (!IsUserVolume(mount.point, mount.type)) {
      continue;
    }
    // A folder bound elsewhere is offered only when its file system as a whole is not.
    const bool wholeElsewhere =
        mount.folder != "/" && std::any_of(mounts.begin(), mounts.end(), [&](const Mount& other) {
          return other.device == mount.device && other.folder == "/" &&
                 IsUserVolume(other.point, other.type);
        });
    // With device 8:1 mounted whole at /data and its folder /x bound at /srv, /srv is skipped even
    // when its line comes first, since the search above covers the whole table. Otherwise the
    // first mount of a device wins.
    if (wholeElsewhere ||
        std::find(shownDevices.begin(), shownDevices.end(), mount.device) != shownDevices.end()) {
      continue;
    }
    // Noted before "/" is left out, so that a later mount of the root's own file system is not
    // offered as another drive.
    shownDevices.push_back(mount.device);
    if (mount.point != u"/") {
      roots << mount.point;
    }
  }
  return roots;
}

QStringList SystemDrives() {
  QStringList roots;
#ifdef Q_OS_WIN
  for (const QFileInfo& drive : QDir::drives()) {
    roots << drive.absolutePath();
  }
#else
  QFile mountTable(QStringLiteral("/proc/self/mountinfo"));
  if (mountTable.open(QIODevice::ReadOnly)) {
    for (const QString& root : UserVolumesOfMountTable(mountTable.readAll())) {
      // A single file can be a mount point too; only folders are offered.
      if (QFileInfo(root).isDir()) {
        roots << root;
      }
    }
  } else {
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
      const QString root = volume.rootPath();
      if (root != u"/" && IsUserVolume(root, volume.fileSystemType()) && QFileInfo(root).isDir()) {
        roots << root;
      }
    }
  }
  roots.sort();
  // File systems mounted over one another at the same point give that root twice. "/" is added
  // afterwards, so it is there even when no other volume is found.
  roots.removeDuplicates();
  roots.prepend(QStringLiteral("/"));
#endif
  return roots;
}

QString DriveOf(const QStringList& roots, const QString& sPath) {
  QString best;
  for (const QString& root : roots) {
    // With the roots "/" and "/mnt/usb", the path /mnt/usb/a lies under both, and the longer one
    // wins.
    if (IsSelfOrAncestor(root, sPath) && root.size() > best.size()) {
      best = root;
    }
  }
  return best;
}

QString CurrentFolderOn(const QStringList& roots, const QString& sDrive, const QString& sCurrent) {
  // For the drive "/" and the current folder /mnt/usb/a, with /mnt/usb among the roots, the answer
  // is "/": the folder belongs to the longer root.
  return DriveOf(roots, sCurrent).compare(sDrive, kPathCase) == 0 ? sCurrent : sDrive;
}

}  // namespace drives

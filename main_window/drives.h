// The drives Drive1 offers: drive letters on Windows, elsewhere the mounted volumes a user would
// pick. Paths here are in Qt's form ('/' separators, no trailing one except at a root).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace drives {

// Whether a volume mounted at sRoot with that file system is one to offer: no pseudo file
// system, nothing under the system's own trees (/proc, /sys, /dev, /run).
bool IsUserVolume(const QString& sRoot, const QByteArray& fileSystemType);

// The volumes to offer among those a mount table in the form of /proc/self/mountinfo lists, in
// its order, "/" left out: user volumes, each file system once (a second mount of it, or a bind
// mount of one of its folders, is the same files again), sandbox images and portals left out.
QStringList UserVolumesOfMountTable(const QByteArray& mountInfo);

// Roots of the drives of this system, the root "/" first off Windows.
QStringList SystemDrives();

// The drive among roots that holds sPath: the longest root that is sPath or one of its
// ancestors; empty when none is.
QString DriveOf(const QStringList& roots, const QString& sPath);

// The folder the system takes as current on sDrive: sCurrent, the process's current folder, when
// it lies on that drive, otherwise the drive's root.
QString CurrentFolderOn(const QStringList& roots, const QString& sDrive, const QString& sCurrent);

}  // namespace drives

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

// Roots of the drives of this system, the root "/" first off Windows.
QStringList SystemDrives();

// The drive among roots that holds sPath: the longest root that is sPath or one of its
// ancestors; empty when none is.
QString DriveOf(const QStringList& roots, const QString& sPath);

// The folder the system takes as current on sDrive: sCurrent, the process's current folder, when
// it lies on that drive, otherwise the drive's root.
QString CurrentFolderOn(const QStringList& roots, const QString& sDrive, const QString& sCurrent);

}  // namespace drives

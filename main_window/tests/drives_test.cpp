// Which volumes Drive1 offers, which drive holds a path, and where a chosen drive opens.
#include <QTest>

#include "drives.h"

// Checks the choice of drives on fixed data: which mounts count as user volumes, what a Linux
// mount table yields, which root holds a path and which folder a chosen drive opens on. Each
// method ending in _data supplies the rows for the test of the same name, and the tests share no
// state. Mount tables and roots are passed in as values, so those results do not depend on the
// machine. Only systemDrivesStartAtTheRoot asks the running system, and it therefore checks just a
// few general properties.
class DrivesTest : public QObject {
  Q_OBJECT

 private slots:
  void userVolumes_data();
  void userVolumes();
  void volumesOfAMountTable_data();
  void volumesOfAMountTable();
  void systemDrivesStartAtTheRoot();
  void driveOfAPath_data();
  void driveOfAPath();
  void currentFolderOnADrive_data();
  void currentFolderOnADrive();
};

void DrivesTest::userVolumes_data() {
  QTest::addColumn<QString>("root");
  QTest::addColumn<QByteArray>("type");
  QTest::addColumn<bool>("offered");

  QTest::newRow("root ext4") << "/" << QByteArray("ext4") << true;
  QTest::newRow("home") << "/home" << QByteArray("ext4") << true;
  QTest::newRow("usb stick") << "/media/usb" << QByteArray("vfat") << true;
  QTest::newRow("network share") << "/mnt/share" << QByteArray("cifs") << true;
  // Same type as /dev/shm and /run/user/1000 below, which are refused: for tmpfs the place
  // decides.
  QTest::newRow("tmp on tmpfs") << "/tmp" << QByteArray("tmpfs") << true;
  QTest::newRow("proc") << "/proc" << QByteArray("proc") << false;
  QTest::newRow("cgroup under sys") << "/sys/fs/cgroup/cpu" << QByteArray("cgroup") << false;
  QTest::newRow("shared memory under dev") << "/dev/shm" << QByteArray("tmpfs") << false;
  QTest::newRow("user runtime under run") << "/run/user/1000" << QByteArray("tmpfs") << false;
  QTest::newRow("snap image") << "/snap/core/1" << QByteArray("squashfs") << false;
  QTest::newRow("container layer") << "/var/lib/docker/x/merged" << QByteArray("overlay") << false;
  // Begins with the letters of /dev but is not under it, so the match has to stop at a whole
  // folder name.
  QTest::newRow("a folder named like a tree") << "/devices" << QByteArray("ext4") << true;
}

void DrivesTest::userVolumes() {
  QFETCH(QString, root);
  QFETCH(QByteArray, type);
  QFETCH(bool, offered);
  QCOMPARE(drives::IsUserVolume(root, type), offered);
}

void DrivesTest::volumesOfAMountTable_data() {
  QTest::addColumn<QByteArray>("table");
  QTest::addColumn<QStringList>("offered");

  // A line in the mountinfo format: the third field identifies the device, the fourth is the
  // folder of the file system that is mounted, the fifth is the mount point. Optional fields such
  // as shared:1 may follow the options, so the type has to be looked for after the lone dash.
  const QByteArray root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  // The root is left out of this function's result; systemDrivesStartAtTheRoot expects it once, at
  // the front of the full list.
  QTest::newRow("the root alone") << root << QStringList{};
  // The é is written as its UTF-8 bytes in octal. An octal escape ends after three digits, so the
  // a that follows is not taken into it, as it would be with a hexadecimal one.
  QTest::newRow("home and a stick")
      << root +
             "40 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
             "41 22 8:17 / /media/l\303\251a/CLE_USB rw - vfat /dev/sdb1 rw\n"
      << QStringList{"/home", "/media/léa/CLE_USB"};
  // The doubled backslash puts the four characters \040 in the table, which stand for a space and
  // must be decoded.
  QTest::newRow("a space in a mount point, written as an escape")
      << root + "41 22 8:17 / /media/l\303\251a/MA\\040CLE rw - vfat /dev/sdb1 rw\n"
      << QStringList{"/media/léa/MA CLE"};
  QTest::newRow("a bind mount of a folder of the root, and of home")
      << root +
             "40 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
             "50 22 8:1 /srv/data /mnt/data rw - ext4 /dev/sda1 rw\n"
             "51 22 8:2 /l\303\251a/Photos /mnt/photos rw - ext4 /dev/sda2 rw\n"
      << QStringList{"/home"};
  // Both lines have device 8:17 and mount it whole; the first mount point is the one kept.
  QTest::newRow("the same file system mounted twice")
      << root +
             "41 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
             "42 22 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
      << QStringList{"/media/usb"};
  // No line mounts device 0:50 whole, so its folder is the only way to it and is offered.
  QTest::newRow("a folder of a file system not offered whole")
      << root + "60 22 0:50 /exports/share /mnt/share rw - nfs4 server:/ rw\n"
      << QStringList{"/mnt/share"};
  // Neither place nor type is enough alone: /boot/efi is vfat like an offered stick, and the
  // snapfuse mount lies under /media like one. Only /data passes both.
  QTest::newRow("snaps, portals, sandboxes and system trees")
      << root +
             "70 22 7:3 / /snap/core22/1 ro - squashfs /dev/loop3 ro\n"
             "71 22 0:60 / /run/user/1000/doc rw - fuse.portal portal rw\n"
             "72 22 0:61 / /tmp/.mount_appXyz ro - fuse.appimage app ro\n"
             "73 22 0:62 / /media/l\303\251a/snapfuse ro - fuse.snapfuse snapfuse ro\n"
             "74 22 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
             "75 22 0:63 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
             "76 22 8:4 / /data rw - xfs /dev/sda4 rw\n"
      << QStringList{"/data"};
  // The first line ends before the dash and the type. It is dropped by itself, and the line after
  // it is still read.
  QTest::newRow("a line cut short is skipped")
      << root + "80 22 8:5 / /half\n81 22 8:6 / /whole rw - ext4 /dev/sda6 rw\n"
      << QStringList{"/whole"};
}

void DrivesTest::volumesOfAMountTable() {
  QFETCH(QByteArray, table);
  QFETCH(QStringList, offered);
  QCOMPARE(drives::UserVolumesOfMountTable(table), offered);
}

void DrivesTest::systemDrivesStartAtTheRoot() {
  const QStringList roots = drives::SystemDrives();
  QVERIFY(!roots.isEmpty());
#ifndef Q_OS_WIN
  QCOMPARE(roots.front(), QStringLiteral("/"));
  // The root must not be listed a second time along with the mounted volumes.
  QCOMPARE(roots.count(QStringLiteral("/")), 1);
  for (const QString& root : roots) {
    QVERIFY2(!root.startsWith(QLatin1String("/proc")), qPrintable(root));
  }
#endif
}

void DrivesTest::driveOfAPath_data() {
  QTest::addColumn<QStringList>("roots");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("drive");

  // The root is a prefix of every absolute path, so the longest root that holds the path has to
  // win: /home/ana/docs belongs to /home, not to /.
  const QStringList roots = {"/", "/home", "/media/usb"};
  QTest::newRow("root itself") << roots << "/"
                               << "/";
  QTest::newRow("under the root only") << roots << "/usr/lib"
                                       << "/";
  QTest::newRow("a volume's mount point") << roots << "/home"
                                          << "/home";
  QTest::newRow("inside a volume") << roots << "/home/ana/docs"
                                   << "/home";
  // Shares its first letters with /home but is another folder, so it falls back to the root.
  QTest::newRow("a name that only begins like a volume") << roots << "/homework"
                                                         << "/";
  // The result is an empty string when none of the roots holds the path.
  QTest::newRow("no root holds it") << QStringList{"/home"} << "/usr"
                                    << "";
}

void DrivesTest::driveOfAPath() {
  QFETCH(QStringList, roots);
  QFETCH(QString, path);
  QFETCH(QString, drive);
  QCOMPARE(drives::DriveOf(roots, path), drive);
}

void DrivesTest::currentFolderOnADrive_data() {
  QTest::addColumn<QString>("drive");
  QTest::addColumn<QString>("current");
  QTest::addColumn<QString>("folder");

  QTest::newRow("current folder on that drive") << "/home"
                                                << "/home/ana"
                                                << "/home/ana";
  // The current folder is not on the chosen drive, so the drive opens at its own root.
  QTest::newRow("current folder on another drive") << "/media/usb"
                                                   << "/home/ana"
                                                   << "/media/usb";
  // /home/ana lies below / as a path, but /home is the drive that holds it, so choosing / does not
  // keep it.
  QTest::newRow("root while the current folder is on a volume") << "/"
                                                                << "/home/ana"
                                                                << "/";
  QTest::newRow("root holding the current folder") << "/"
                                                   << "/usr/lib"
                                                   << "/usr/lib";
}

void DrivesTest::currentFolderOnADrive() {
  QFETCH(QString, drive);
  QFETCH(QString, current);
  QFETCH(QString, folder);
  const QStringList roots = {"/", "/home", "/media/usb"};
  QCOMPARE(drives::CurrentFolderOn(roots, drive, current), folder);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(DrivesTest)
#include "drives_test.moc"

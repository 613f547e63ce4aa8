// Which volumes Drive1 offers, which drive holds a path, and where a chosen drive opens.
#include <QTest>

#include "drives.h"

class DrivesTest : public QObject {
  Q_OBJECT

 private slots:
  void userVolumes_data();
  void userVolumes();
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
  QTest::newRow("tmp on tmpfs") << "/tmp" << QByteArray("tmpfs") << true;
  QTest::newRow("proc") << "/proc" << QByteArray("proc") << false;
  QTest::newRow("cgroup under sys") << "/sys/fs/cgroup/cpu" << QByteArray("cgroup") << false;
  QTest::newRow("shared memory under dev") << "/dev/shm" << QByteArray("tmpfs") << false;
  QTest::newRow("user runtime under run") << "/run/user/1000" << QByteArray("tmpfs") << false;
  QTest::newRow("snap image") << "/snap/core/1" << QByteArray("squashfs") << false;
  QTest::newRow("container layer") << "/var/lib/docker/x/merged" << QByteArray("overlay") << false;
  QTest::newRow("a folder named like a tree") << "/devices" << QByteArray("ext4") << true;
}

void DrivesTest::userVolumes() {
  QFETCH(QString, root);
  QFETCH(QByteArray, type);
  QFETCH(bool, offered);
  QCOMPARE(drives::IsUserVolume(root, type), offered);
}

void DrivesTest::systemDrivesStartAtTheRoot() {
  const QStringList roots = drives::SystemDrives();
  QVERIFY(!roots.isEmpty());
#ifndef Q_OS_WIN
  QCOMPARE(roots.front(), QStringLiteral("/"));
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

  const QStringList roots = {"/", "/home", "/media/usb"};
  QTest::newRow("root itself") << roots << "/"
                               << "/";
  QTest::newRow("under the root only") << roots << "/usr/lib"
                                       << "/";
  QTest::newRow("a volume's mount point") << roots << "/home"
                                          << "/home";
  QTest::newRow("inside a volume") << roots << "/home/ana/docs"
                                   << "/home";
  QTest::newRow("a name that only begins like a volume") << roots << "/homework"
                                                         << "/";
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
  QTest::newRow("current folder on another drive") << "/media/usb"
                                                   << "/home/ana"
                                                   << "/media/usb";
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

QTEST_GUILESS_MAIN(DrivesTest)
#include "drives_test.moc"

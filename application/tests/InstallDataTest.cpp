// The files that make the desktop know the program: the shared-mime-info type
// of ADV recordings and the desktop entry that opens them.

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFixtures.h"

namespace {

const QString kResources = QStringLiteral(TAVRIN_APP_RESOURCES_DIR);
const QString kMimeType = QStringLiteral("application/x-adv-document");

}  // namespace

class InstallDataTest : public QObject {
  Q_OBJECT

 private slots:
  void recordingsAreKnownByName();
  void recordingsAreKnownByContent();
  void otherFilesAreNotRecordings();
  void desktopEntryOpensRecordings();
};

void InstallDataTest::recordingsAreKnownByName() {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("/nowhere/Occultation 2026-03-14.adv"),
                                                         QMimeDatabase::MatchExtension);
  QCOMPARE(type.name(), kMimeType);
  QCOMPARE(type.comment(), QStringLiteral("AstroDigitalVideo.Document"));
  QCOMPARE(type.iconName(), QStringLiteral("application-x-adv-document"));
  QVERIFY(type.globPatterns().contains(QStringLiteral("*.adv")));
}

void InstallDataTest::recordingsAreKnownByContent() {
  QTemporaryDir folder;
  const QString renamed = folder.filePath(QStringLiteral("recording.bin"));
  QVERIFY(AdvFixtures::WriteGood(renamed));
  QCOMPARE(QMimeDatabase().mimeTypeForFile(renamed, QMimeDatabase::MatchContent).name(), kMimeType);
}

void InstallDataTest::otherFilesAreNotRecordings() {
  QTemporaryDir folder;
  const QString text = folder.filePath(QStringLiteral("notes.bin"));
  QVERIFY(AdvFixtures::WriteNotAdv(text));
  QVERIFY(QMimeDatabase().mimeTypeForFile(text, QMimeDatabase::MatchContent).name() != kMimeType);
}

void InstallDataTest::desktopEntryOpensRecordings() {
  QSettings entry(kResources + QStringLiteral("/tavrin-video-tools.desktop"), QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Tavrin Video Tools"));
  QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("tavrin-video-tools %f"));
  QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("tavrin-video-tools"));
  QVERIFY(entry.value(QStringLiteral("MimeType")).toString().split(';').contains(kMimeType));
  QVERIFY(QFile::exists(kResources + QStringLiteral("/icons/tavrin-video-tools.svg")));
}

// The type must be installed where the database looks before the database is
// first used, which is before any test runs.
int main(int argc, char** argv) {
  QTemporaryDir dataHome;
  const QString packages = dataHome.filePath(QStringLiteral("mime/packages"));
  if (!QDir().mkpath(packages) ||
      !QFile::copy(kResources + QStringLiteral("/tavrin-video-tools.xml"), packages + "/tavrin-video-tools.xml")) {
    qCritical("cannot stage the mime type in %s", qPrintable(dataHome.path()));
    return 1;
  }
  qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
  QCoreApplication application(argc, argv);
  InstallDataTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "InstallDataTest.moc"

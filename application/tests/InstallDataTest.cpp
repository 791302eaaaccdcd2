// The files that make the desktop know the program: the shared-mime-info type
// of ADV recordings and the desktop entry that opens them; and what
// `cmake --install` puts in place.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFixtures.h"
#include "TavrinVersion.h"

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
  void installPutsBothProgramsInPlace();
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

// Staged through DESTDIR, which also keeps the install from touching the
// desktop's caches.
void InstallDataTest::installPutsBothProgramsInPlace() {
  QTemporaryDir stage;
  QVERIFY(stage.isValid());
  QProcess install;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DESTDIR"), stage.path());
  install.setProcessEnvironment(environment);
  install.start(QStringLiteral(TAVRIN_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(TAVRIN_BUILD_DIR), QStringLiteral("--prefix"),
                 QStringLiteral("/usr")});
  QVERIFY(install.waitForFinished(120000));
  QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

  const QString bin = stage.filePath(QStringLiteral("usr/bin/"));
  const QString share = stage.filePath(QStringLiteral("usr/share/"));
  QVERIFY(QFile::exists(share + QStringLiteral("applications/tavrin-video-tools.desktop")));
  QVERIFY(QFile::exists(share + QStringLiteral("mime/packages/tavrin-video-tools.xml")));
  // Both programs are installed, run from there, and name the same version.
  const QList<QPair<QString, QString>> programs = {
      {QStringLiteral("tavrin"), QStringLiteral("tavrin " TAVRIN_VERSION "\n")},
      {QStringLiteral("tavrin-video-tools"), QStringLiteral("Tavrin Video Tools " TAVRIN_VERSION "\n")}};
  for (const auto& [name, version] : programs) {
    QVERIFY2(QFileInfo(bin + name).isExecutable(), qPrintable(name));
    QProcess run;
    run.start(bin + name, {QStringLiteral("--version")});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), version);
  }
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

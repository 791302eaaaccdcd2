// The files that make the desktop know the program: the shared-mime-info types
// of ADV and SER recordings (FITS is the system's), the desktop entry that
// opens all three; and what `cmake --install` puts in place.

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
const QString kSerType = QStringLiteral("video/ser");
const QString kFitsType = QStringLiteral("image/fits");

// A SER video of one 4 x 3 frame of 8-bit pixels: the file id and a header
// of zeros are all the desktop looks at.
bool WriteSer(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes("LUCAM-RECORDER");
  bytes.append(QByteArray(178 - bytes.size() + 4 * 3, '\0'));
  return file.write(bytes) == bytes.size();
}

// The value of `key` in the desktop entry, read as the desktop reads it (a
// settings reader takes a semicolon for the start of a comment and splits
// at commas).
QString DesktopEntryValue(const QString& key) {
  QFile file(kResources + QStringLiteral("/tavrin-video-tools.desktop"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QString prefix = key + QLatin1Char('=');
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(prefix)) return line.mid(prefix.size());
  }
  return {};
}

}  // namespace

class InstallDataTest : public QObject {
  Q_OBJECT

 private slots:
  void recordingsAreKnownByName();
  void serAndFitsAreKnownByName_data();
  void serAndFitsAreKnownByName();
  void recordingsAreKnownByContent();
  void serVideosAreKnownByContent();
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

void InstallDataTest::serAndFitsAreKnownByName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("type");
  QTest::newRow("SER") << "Jupiter 2026-03-14.ser" << kSerType;
  QTest::newRow("SER, upper case") << "JUPITER.SER" << kSerType;
  for (const char* name : {"m42.fits", "m42.fit", "m42.fts", "M42.FITS", "m42_00001.fit"}) {
    QTest::newRow(name) << name << kFitsType;
  }
}

// image/fits may be an alias of the system's FITS type, which inherits()
// accepts as the type itself.
void InstallDataTest::serAndFitsAreKnownByName() {
  QFETCH(QString, name);
  QFETCH(QString, type);
  const QMimeType found =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("/nowhere/") + name, QMimeDatabase::MatchExtension);
  QVERIFY2(found.inherits(type), qPrintable(found.name()));
}

void InstallDataTest::recordingsAreKnownByContent() {
  QTemporaryDir folder;
  const QString renamed = folder.filePath(QStringLiteral("recording.bin"));
  QVERIFY(AdvFixtures::WriteGood(renamed));
  QCOMPARE(QMimeDatabase().mimeTypeForFile(renamed, QMimeDatabase::MatchContent).name(), kMimeType);
}

void InstallDataTest::serVideosAreKnownByContent() {
  QTemporaryDir folder;
  const QString renamed = folder.filePath(QStringLiteral("capture.bin"));
  QVERIFY(WriteSer(renamed));
  QCOMPARE(QMimeDatabase().mimeTypeForFile(renamed, QMimeDatabase::MatchContent).name(), kSerType);
}

void InstallDataTest::otherFilesAreNotRecordings() {
  QTemporaryDir folder;
  const QString text = folder.filePath(QStringLiteral("notes.bin"));
  QVERIFY(AdvFixtures::WriteNotAdv(text));
  const QString type = QMimeDatabase().mimeTypeForFile(text, QMimeDatabase::MatchContent).name();
  QVERIFY2(type != kMimeType && type != kSerType, qPrintable(type));
}

void InstallDataTest::desktopEntryOpensRecordings() {
  QSettings entry(kResources + QStringLiteral("/tavrin-video-tools.desktop"), QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Tavrin Video Tools"));
  QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("tavrin-video-tools %f"));
  QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("tavrin-video-tools"));
  const QStringList types = DesktopEntryValue(QStringLiteral("MimeType")).split(';');
  for (const QString& type : {kMimeType, kSerType, kFitsType}) QVERIFY2(types.contains(type), qPrintable(type));
  QVERIFY(QFile::exists(kResources + QStringLiteral("/icons/tavrin-video-tools.svg")));
  // Found by what a user types in the desktop's search, and says what it opens.
  const QStringList keywords = DesktopEntryValue(QStringLiteral("Keywords")).split(';');
  const QString comment = DesktopEntryValue(QStringLiteral("Comment"));
  for (const QString format : {"ADV", "SER", "FITS"}) {
    QVERIFY2(keywords.contains(format), qPrintable(format));
    QVERIFY2(comment.contains(format), qPrintable(format));
  }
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

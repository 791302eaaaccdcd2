// The program's log file: where it is made, what reaches it, how it is kept
// small, a folder that cannot be written, and the About box naming it.

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvExportStrategySer.h"
#include "AdvFixtures.h"
#include "AppIdentity.h"
#include "ApplicationLog.h"
#include "CAboutDlg.h"
#include "COrbicastApp.h"
#include "CommandIds.h"
#include "Log.h"
#include "RecordingOpener.h"
#include "ScriptedPrompt.h"
#include "TavrinVersion.h"
#include "TestSettings.h"

using Kind = ScriptedPrompt::Kind;
using namespace command_id;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Lines(const QString& path) {
  return QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "YYYY-MM-DD hh:mm:ss.mmm  " and then the text.
const QRegularExpression kStampedLine(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  (.*)$)"));

QString TextOf(const QString& line) { return kStampedLine.match(line).captured(1); }

}  // namespace

class ApplicationLogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startMakesTheFileInTheUsersStateFolder();
  void libraryFailuresReachTheFile();
  void theFileIsRotatedPastItsLimit();
  void anUnwritableFolderLeavesStartUpWorking();
  void aboutNamesTheLogFile();
  void aboutShowsLongPathsWhole();

 private:
  // Points the user's folders into `home_`, as a fresh account would have them.
  void UseFreshFolders();
  QString ExpectedFolder() const;
  // Starts the program with `log` and opens Help > About: `about` is the one
  // box it shows.
  void OpenAbout(ApplicationLog& log, ScriptedPrompt::Question& about);

  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<TestSettings> settings_;
};

void ApplicationLogTest::initTestCase() {
  // As main() names the program, which decides the folder's name.
  QCoreApplication::setOrganizationName(AppIdentity::kCompany);
  QCoreApplication::setApplicationName(AppIdentity::kTitle);
  settings_ = std::make_unique<TestSettings>();
}

void ApplicationLogTest::init() {
  home_ = std::make_unique<QTemporaryDir>();
  QVERIFY(home_->isValid());
  UseFreshFolders();
}

void ApplicationLogTest::cleanup() {
  libtavrinbase::SetLogSink(nullptr);
  home_.reset();
}

void ApplicationLogTest::UseFreshFolders() {
  qputenv("HOME", QFile::encodeName(home_->path()));
  qputenv("XDG_STATE_HOME", QFile::encodeName(home_->filePath(QStringLiteral("state"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home_->filePath(QStringLiteral("data"))));
}

QString ApplicationLogTest::ExpectedFolder() const {
  // Qt names the state folder from 6.7 on; before, the local data folder
  // stands in for it.
  const QString base = QT_VERSION >= QT_VERSION_CHECK(6, 7, 0) ? QStringLiteral("state") : QStringLiteral("data");
  return home_->filePath(base + QStringLiteral("/Tavrin/Tavrin Video Tools"));
}

void ApplicationLogTest::OpenAbout(ApplicationLog& log, ScriptedPrompt::Question& about) {
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  app.SetLog(&log);
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools")}));
  prompt.Clear();
  QVERIFY(app.commands().Execute(kAppAbout));
  QCOMPARE(prompt.questions().size(), size_t{1});
  about = prompt.questions()[0];
}

void ApplicationLogTest::startMakesTheFileInTheUsersStateFolder() {
  const QString expected = ExpectedFolder() + QStringLiteral("/tavrin-video-tools.log");
  QVERIFY(!QFile::exists(ExpectedFolder()));
  {
    ApplicationLog log;
    QVERIFY(log.Start());
    QCOMPARE(log.filePath(), expected);
    QCOMPARE(log.folder(), ExpectedFolder());
    libtavrinbase::Log("W a warning of this run");
  }
  // A second run adds to the same file; the closed log takes no more lines.
  libtavrinbase::Log("I after the log was closed");
  {
    ApplicationLog log;
    QVERIFY(log.Start());
    QCOMPARE(log.filePath(), expected);
  }

  const QStringList lines = Lines(expected);
  QCOMPARE(lines.size(), 3);
  for (const QString& line : lines) QVERIFY2(kStampedLine.match(line).hasMatch(), qPrintable(line));
  const QString started = QStringLiteral("I Tavrin Video Tools " TAVRIN_VERSION " started");
  QCOMPARE(TextOf(lines[0]), started);
  QCOMPARE(TextOf(lines[1]), QStringLiteral("W a warning of this run"));
  QCOMPARE(TextOf(lines[2]), started);
}

// What the log is for: an export that fails inside the library leaves its
// reason in the program's log file.
void ApplicationLogTest::libraryFailuresReachTheFile() {
  ApplicationLog log;
  QVERIFY(log.Start());
  const QString recording = home_->filePath(QStringLiteral("night.adv"));
  QVERIFY(AdvFixtures::WriteGood(recording));
  std::string error;
  const std::unique_ptr<libtavrinfile::IRecording> source =
      libtavrinfile::RecordingOpener::Open(QFile::encodeName(recording).toStdString(), error);
  QVERIFY2(source != nullptr, error.c_str());
  // The source itself as the target: refused, and the reason logged.
  libtavrinfile::AdvExportStrategySer ser;
  QVERIFY(ser.Start(*source, QFile::encodeName(recording).toStdString(), 1, 1, nullptr, 1) < 0);

  const QStringList lines = Lines(log.filePath());
  QCOMPARE(lines.size(), 2);
  QCOMPARE(TextOf(lines[1]), QStringLiteral("E export: ") + recording + QStringLiteral(" is the source file itself"));
}

void ApplicationLogTest::theFileIsRotatedPastItsLimit() {
  constexpr int kLimit = 400;
  ApplicationLog log(kLimit);
  QVERIFY(log.Start());
  const QString previous = log.filePath() + QStringLiteral(".1");
  for (int n = 1; n <= 40; ++n) {
    libtavrinbase::Log(QStringLiteral("I line %1").arg(n).toUtf8().constData());
    QVERIFY2(QFileInfo(log.filePath()).size() <= kLimit, qPrintable(QString::number(n)));
  }
  // The newest line is in the file, the lines just before it in the one
  // previous file, and nothing else is kept.
  QVERIFY(QFile::exists(previous));
  QVERIFY(QFileInfo(previous).size() <= kLimit);
  const QStringList lines = Lines(previous) + Lines(log.filePath());
  QCOMPARE(TextOf(lines.last()), QStringLiteral("I line 40"));
  for (int i = 1; i < lines.size(); ++i) {
    QCOMPARE(TextOf(lines[i - 1]), QStringLiteral("I line %1").arg(40 - lines.size() + i));
  }
  QCOMPARE(QDir(log.folder()).entryList(QDir::Files).size(), 2);
}

void ApplicationLogTest::anUnwritableFolderLeavesStartUpWorking() {
  // A plain file where the folders should be: nothing can be made under it,
  // whoever runs the test.
  for (const char* name : {"state", "data"}) {
    QFile blocker(home_->filePath(QLatin1String(name)));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
  }
  ApplicationLog log;
  QVERIFY(!log.Start());
  QVERIFY(log.filePath().isEmpty());
  libtavrinbase::Log("E nowhere to go");

  ScriptedPrompt::Question about;
  OpenAbout(log, about);
  if (QTest::currentTestFailed()) return;
  QVERIFY(about.dialogTexts.contains(QStringLiteral("No log file: ") + QDir::toNativeSeparators(ExpectedFolder()) +
                                     QStringLiteral(" cannot be written.")));
}

void ApplicationLogTest::aboutNamesTheLogFile() {
  ApplicationLog log;
  QVERIFY(log.Start());
  ScriptedPrompt::Question about;
  OpenAbout(log, about);
  if (QTest::currentTestFailed()) return;
  QCOMPARE(about.kind, Kind::kModal);
  QVERIFY2(about.dialogTexts.contains(QStringLiteral("Log file: ") + QDir::toNativeSeparators(log.filePath())),
           qPrintable(about.dialogTexts.join(QLatin1Char('|'))));
}

// Every label of the box is as large as its text needs, inside the box; a
// path without blanks widens the box instead of being cut.
void ApplicationLogTest::aboutShowsLongPathsWhole() {
  const QString longPart = QStringLiteral("/home/") + QString(90, QLatin1Char('u')) + QStringLiteral("/.local/state");
  for (const QString& text :
       {QStringLiteral("Log file: /home/me/.local/share/Tavrin/Tavrin Video Tools/tavrin-video-tools.log"),
        QStringLiteral("Log file: ") + longPart + QStringLiteral("/Tavrin/Tavrin Video Tools/tavrin-video-tools.log"),
        QStringLiteral("No log file is kept.")}) {
    CAboutDlg about(text);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QRect inside = about.rect();
    for (const QLabel* label : about.findChildren<QLabel*>()) {
      const QString what = label->text().isEmpty() ? QStringLiteral("icon") : label->text();
      QVERIFY2(inside.contains(label->geometry().translated(label->parentWidget()->mapTo(&about, QPoint()))),
               qPrintable(what));
      if (label->wordWrap()) {
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(what));
      } else {
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(what));
      }
    }
    const QLabel* log = about.findChild<QLabel*>(QStringLiteral("logFile"));
    QVERIFY(log);
    QCOMPARE(log->text(), text);
    const QFontMetrics metrics(log->font());
    for (const QString& part : text.split(QLatin1Char(' '))) {
      QVERIFY2(metrics.horizontalAdvance(part) <= log->contentsRect().width(), qPrintable(part));
    }
  }
}

QTEST_MAIN(ApplicationLogTest)
#include "ApplicationLogTest.moc"

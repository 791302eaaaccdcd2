/*
 * Keeps a rotating log file in the user's state folder and makes it the library's log sink. Start
 * creates the folder and the file and attaches it. The destructor detaches the sink only if Start
 * succeeded. Describe turns three states into one line: log kept, no log at all, or a folder that
 * cannot be written.
 */
#include "ApplicationLog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "AppIdentity.h"
#include "Log.h"
#include "RotatingLogFile.h"

ApplicationLog::ApplicationLog(uint64_t maxBytes) : maxBytes_(maxBytes) {}

ApplicationLog::~ApplicationLog() {
  // Only a started log was attached, so only then is the sink reset; file_ is destroyed after this
  // body runs, so the library never writes to a closed file.
  if (file_) libtavrinbase::SetLogSink(nullptr);
}

QString ApplicationLog::DefaultFolder() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  return QStandardPaths::writableLocation(QStandardPaths::StateLocation);
#else
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

bool ApplicationLog::Start() {
  // A second Start keeps the attached file instead of opening another.
  if (file_) return true;
  folder_ = DefaultFolder();
  // folder_ is kept even when this fails, so Describe can name the folder that could not be
  // written.
  if (folder_.isEmpty() || !QDir().mkpath(folder_)) return false;
  const QString path = QDir(folder_).filePath(QString::fromLatin1(kFileName));
  auto file = std::make_unique<libtavrinbase::RotatingLogFile>(QFile::encodeName(path).toStdString(), maxBytes_);
  // A file that fails to open is destroyed here; file_ stays empty and no sink is set.
  if (!file->Open()) return false;
  file_ = std::move(file);
  libtavrinbase::SetLogSink(file_.get());
  libtavrinbase::Log(("I " + AppIdentity::kTitle + ' ' + AppIdentity::kVersion + " started").toUtf8().constData());
  return true;
}

QString ApplicationLog::filePath() const {
  return file_ ? QFile::decodeName(QByteArray::fromStdString(file_->path().string())) : QString();
}

QString ApplicationLog::Describe(const ApplicationLog* log) {
  if (log != nullptr && log->file_) return QStringLiteral("Log file: %1").arg(QDir::toNativeSeparators(log->filePath()));
  // A null log, one never started, or one whose platform gave no folder all read as keeping no
  // log.
  if (log == nullptr || log->folder_.isEmpty()) return QStringLiteral("No log file is kept.");
  return QStringLiteral("No log file: %1 cannot be written.").arg(QDir::toNativeSeparators(log->folder_));
}

#include "RecordingSaver.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryFile>

#include "AdvExportStrategyAdv.h"
#include "AdvFile.h"
#include "FileAccess.h"

using libtavrinfile::AdvExportStrategy;

namespace {

// A copy keeps the recording's compression: a Lagarith16 recording saved
// uncompressed would come out nearly twice its size. The reader's own
// compress flag says nothing about the file; it only steers the writer.
bool StoresLagarith16(const AdvFile& reader) {
  for (const AdvLayout& layout : reader.layouts()) {
    if (layout.lagarith16) return true;
  }
  return false;
}

}  // namespace

RecordingSaver::RecordingSaver(AdvFile& reader, FileAccess& sourceAccess, int progressDelayMs)
    : reader_(reader), sourceAccess_(sourceAccess), progressDelayMs_(progressDelayMs) {}

RecordingSaver::Outcome RecordingSaver::Fail(const QString& text) {
  errorText_ = text;
  return Outcome::kFailed;
}

RecordingSaver::Outcome RecordingSaver::SaveTo(const QString& target, QWidget* progressOwner) {
  errorText_.clear();
  const QFileInfo targetInfo(target);
  QTemporaryFile partial(QDir(targetInfo.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.part").arg(targetInfo.fileName())));
  partial.setAutoRemove(false);
  if (!partial.open()) return Fail(QStringLiteral("Cannot create a file in %1.").arg(targetInfo.absolutePath()));
  const QString partialPath = partial.fileName();
  partial.close();
  const std::filesystem::path partialFile(QFile::encodeName(partialPath).toStdString());

  auto strategy = std::make_unique<libtavrinfile::AdvExportStrategyAdv>(StoresLagarith16(reader_));
  const uint32_t count = reader_.frameCount();
  int32_t status = strategy->Start(&reader_, &sourceAccess_, sourceAccess_.readPath(),
                                   partialFile.string(), 1, count, nullptr, 1);
  Outcome outcome = Outcome::kSaved;
  if (status < 0) {
    outcome = Fail(QString::fromUtf8(strategy->LastErrorText()));
  } else {
    QProgressDialog progress(QStringLiteral("Saving %1...").arg(targetInfo.fileName()), QStringLiteral("Cancel"), 0,
                             static_cast<int>(std::min<uint32_t>(count, INT32_MAX)), progressOwner);
    progress.setWindowTitle(QStringLiteral("Save As"));
    // Modal, so that setValue lets the Cancel button be pressed.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(progressDelayMs_);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    while (true) {
      progress.setValue(static_cast<int>(std::min<uint32_t>(strategy->CurrentFrame(), INT32_MAX)));
      if (progress.wasCanceled()) {
        outcome = Outcome::kCancelled;
        break;
      }
      status = strategy->ExportNextFrame();
      if (status == AdvExportStrategy::kRangeComplete) break;
      if (status < 0) {
        outcome = Fail(QString::fromUtf8(strategy->LastErrorText()));
        break;
      }
    }
  }
  // The target file is closed before it is renamed or removed.
  strategy.reset();

  std::error_code error;
  if (outcome == Outcome::kSaved) {
    // A temporary file is private to its owner; the saved recording gets the
    // permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(partialFile.c_str(), 0666 & ~mask);
    std::filesystem::rename(partialFile, std::filesystem::path(QFile::encodeName(target).toStdString()), error);
    if (!error) return Outcome::kSaved;
    outcome = Fail(QStringLiteral("Cannot write %1: %2").arg(target, QString::fromStdString(error.message())));
  }
  std::filesystem::remove(partialFile, error);
  return outcome;
}

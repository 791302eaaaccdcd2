#include "RecordingSaver.h"

#include <algorithm>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include "AdvExportStrategyAdv.h"
#include "AdvFile.h"
#include "IRecording.h"

using libtavrinfile::AdvExportStrategy;

namespace {

// A copy keeps the recording's compression: a Lagarith16 recording saved
// uncompressed would come out nearly twice its size. The reader's own
// compress flag says nothing about the file; it only steers the writer.
// A recording in another format becomes a lossless compressed archive.
bool StoresLagarith16(const libtavrinfile::IRecording& source) {
  const AdvFile* reader = source.AdvSource();
  if (reader == nullptr) return true;
  for (const AdvLayout& layout : reader->layouts()) {
    if (layout.lagarith16) return true;
  }
  return false;
}

}  // namespace

RecordingSaver::RecordingSaver(libtavrinfile::IRecording& source, int progressDelayMs)
    : source_(source), progressDelayMs_(progressDelayMs) {}

RecordingSaver::Outcome RecordingSaver::Fail(const QString& text) {
  errorText_ = text;
  return Outcome::kFailed;
}

RecordingSaver::Outcome RecordingSaver::SaveTo(const QString& target, QWidget* progressOwner) {
  errorText_.clear();
  const QFileInfo targetInfo(target);
  // The export writes beside the target and puts the copy in its place only
  // when every frame and the index are written; a failure or a cancel
  // discards it with the strategy.
  auto strategy = std::make_unique<libtavrinfile::AdvExportStrategyAdv>(StoresLagarith16(source_));
  const uint32_t count = source_.FrameCount();
  int32_t status = strategy->Start(source_, QFile::encodeName(target).toStdString(), 1, count, nullptr, 1);
  if (status < 0) return Fail(QString::fromUtf8(strategy->LastErrorText()));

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
    if (progress.wasCanceled()) return Outcome::kCancelled;
    status = strategy->ExportNextFrame();
    if (status == AdvExportStrategy::kRangeComplete) return Outcome::kSaved;
    if (status < 0) return Fail(QString::fromUtf8(strategy->LastErrorText()));
  }
}

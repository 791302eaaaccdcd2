#include "COrbicastDoc.h"

#include <string>

#include <QApplication>
#include <QFile>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "AdvRecording.h"
#include "AdvResult.h"
#include "DocumentMessages.h"
#include "FileAccess.h"
#include "IUserPrompt.h"
#include "IndexRecoveryProgress.h"
#include "Log.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "RecordingSaver.h"

COrbicastDoc::COrbicastDoc(IUserPrompt& prompt)
    : Document(prompt),
      recording_(std::make_unique<libtavrinfile::AdvRecording>(std::make_unique<FileAccess>(),
                                                               std::make_unique<AdvFile>())),
      saveProgressDelayMs_(RecordingSaver::kDefaultProgressDelayMs),
      recoveryReportBytes_(libtavrinfile::IRecoveryProgress::kDefaultBytesBetweenReports) {
  // The recovery's trace lines are for the command-line tool; the program
  // shows its progress in a window and notes the outcome in the log.
  advFile().setRecoveryTrace(nullptr);
}

COrbicastDoc::~COrbicastDoc() = default;

AdvFile& COrbicastDoc::advFile() const { return recording_->file(); }
FileAccess& COrbicastDoc::fileAccess() const { return recording_->access(); }
libtavrinfile::IRecording& COrbicastDoc::recording() const { return *recording_; }

bool COrbicastDoc::OnOpenDocument(const QString& path) {
  // The standard step checks the file can be opened and then lets go of the
  // previous file (DeleteContents closes its stream), so from here on nothing
  // old is usable.
  if (!Document::OnOpenDocument(path)) return false;

  if (!fileAccess().OpenForReading(QFile::encodeName(path).toStdString())) {
    prompt().ShowMessageBox(DocumentMessages::OpeningFailed());
    return false;
  }
  if (!ReadHeaderOrRecover()) {
    fileAccess().Close();
    return false;
  }
  recording_->HeaderChanged();
  fileUsable_ = true;
  if (frameCount() == 0) {
    // Nothing to show: a recording without frames does not open.
    DeleteContents();
    return false;
  }
  // A damaged first frame is reported but does not keep the rest of the
  // recording from being played.
  ReadFrame(0);
  return true;
}

bool COrbicastDoc::ReadHeaderOrRecover() {
  const AdvResult result = advFile().ReadHeader(fileAccess());
  if (result.ok()) return true;
  return OfferIndexRecovery(result);
}

bool COrbicastDoc::OfferIndexRecovery(const AdvResult& headerResult) {
  const DialogChoice choice = prompt().ShowTaskDialog(DocumentMessages::ReadingFailed(headerResult));
  if (headerResult.code() != AdvResult::kIndexTablesMissing || choice == DialogChoice::kCancel) return false;

  const bool fast = choice == DialogChoice::kYes;
  libtavrinbase::Log(fast ? "I index table missing; recovering it by the fast scan"
                          : "I index table missing; recovering it by the slow scan");
  AdvResult rebuilt;
  {
    // The scan runs here on the user-interface thread: the reader and its
    // stream stay with the one thread that uses them, and the modal window
    // keeps every command away until the scan has ended.
    const std::unique_ptr<IProgressWindow> window = prompt().ShowProgress(DocumentMessages::RecoveryProgress(fast));
    IndexRecoveryProgress progress(*window, recoveryReportBytes_);
    rebuilt = advFile().RecoverIndex(fileAccess(), fast, &progress);
  }
  if (!rebuilt.ok()) {
    libtavrinbase::Log(rebuilt.code() == AdvResult::kCancelled ? "I index recovery cancelled"
                                                               : "E index recovery failed");
    return false;
  }
  const int64_t found = static_cast<int64_t>(advFile().mainIndex().size());
  libtavrinbase::Log(("I index recovery found " + std::to_string(found) + " frames").c_str());
  prompt().ShowTaskDialog(DocumentMessages::RecoverySucceeded(found));
  return true;
}

bool COrbicastDoc::OnSaveDocument(const QString& path) {
  if (!fileUsable_) {
    prompt().ShowMessageBox(DocumentMessages::NothingToSave());
    return false;
  }
  // Writing the copy onto the recording (or a link to it) would destroy it.
  if (FileAccess::SameFile(fileAccess().readPath(), QFile::encodeName(path).toStdString())) {
    prompt().ShowMessageBox(DocumentMessages::SavingOntoItself());
    return false;
  }
  const int32_t shown = currentFrameIndex_;
  RecordingSaver saver(*recording_, saveProgressDelayMs_);
  const RecordingSaver::Outcome outcome = saver.SaveTo(path, QApplication::activeWindow());
  if (outcome != RecordingSaver::Outcome::kSaved) {
    // The copy moved the reader; the view shows the document's frame again.
    ReadFrame(shown);
    if (outcome == RecordingSaver::Outcome::kFailed) {
      prompt().ShowMessageBox(DocumentMessages::SavingFailed(saver.errorText()));
    }
    return false;
  }
  // The copy is the document's file from now on, at the frame shown before.
  // Opening it let go of the old file, which emptied the views; nothing
  // else starts them over as after File > Open, so they hear of it here.
  if (!OnOpenDocument(path)) return false;
  if (shown != 0) ReadFrame(shown);
  UpdateAllViews();
  return true;
}

void COrbicastDoc::DeleteContents() {
  if (fileAccess().isOpen()) fileAccess().Close();
  ++fileSerial_;
  fileUsable_ = false;
  currentFrameComplete_ = false;
  currentFrameError_.clear();
  currentFrameIndex_ = 0;
  UpdateAllViews();
}

bool COrbicastDoc::ReadFrame(int32_t frameIndex, FailureReport report) {
  if (!fileUsable_ || frameIndex < 0 || frameIndex >= frameCount()) return false;

  const AdvResult result = advFile().ReadFrame(fileAccess(), frameIndex);
  currentFrameComplete_ = result.ok();
  currentFrameIndex_ = frameIndex;
  if (!result.ok()) {
    currentFrameError_ = QString::fromLatin1(result.Message());
    if (report == FailureReport::kMessageBox) prompt().ShowMessageBox(DocumentMessages::ReadingFrameFailed(result));
    return false;
  }
  currentFrameError_.clear();
  libtavrinbase::NotificationService::Instance().Publish(libtavrinbase::kTopicFrameChanged);
  return true;
}

bool COrbicastDoc::AdoptFrame(int32_t frameIndex, const AdvResult& result, std::unique_ptr<AdvFrame>& frame) {
  if (!fileUsable_ || frameIndex < 0 || frameIndex >= frameCount()) return false;
  if (!result.ok()) {
    // As after a failed direct read: the index moves on, nothing is shown.
    currentFrameIndex_ = frameIndex;
    currentFrameComplete_ = false;
    currentFrameError_ = QString::fromLatin1(result.Message());
    return false;
  }
  if (!frame) return false;
  currentFrameIndex_ = frameIndex;
  // The frame becomes the reader's own current frame, so everything that
  // reads the current frame keeps reading it from the reader; a direct read
  // replaces that frame object just the same. Swapped, not copied: the
  // previous frame goes back to the caller for its buffer to be reused.
  std::unique_ptr<AdvFrame> previous = advFile().TakeCurrentFrame();
  advFile().RecycleFrame(std::move(frame));
  frame = std::move(previous);
  currentFrameComplete_ = true;
  currentFrameError_.clear();
  libtavrinbase::NotificationService::Instance().Publish(libtavrinbase::kTopicFrameChanged);
  return true;
}

int32_t COrbicastDoc::frameCount() const {
  if (!fileUsable_) return 0;
  // The count is stored unsigned; a count beyond the index type's range is
  // cut, which only hides frames no index could reach anyway.
  const uint32_t count = advFile().frameCount();
  return count > uint32_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(count);
}

const AdvFrame* COrbicastDoc::currentFrame() const {
  return fileUsable_ && currentFrameComplete_ ? advFile().currentFrame() : nullptr;
}

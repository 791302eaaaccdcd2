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
#include "RecordingOpener.h"
#include "RecordingSaver.h"
#include "TimedFramePeriod.h"

COrbicastDoc::COrbicastDoc(IUserPrompt& prompt)
    : Document(prompt),
      frame_(std::make_unique<AdvFrame>()),
      saveProgressDelayMs_(RecordingSaver::kDefaultProgressDelayMs),
      recoveryReportBytes_(libtavrinfile::IRecoveryProgress::kDefaultBytesBetweenReports) {}

COrbicastDoc::~COrbicastDoc() = default;

const AdvFile* COrbicastDoc::advFile() const {
  return fileUsable_ && recording_ ? recording_->AdvSource() : nullptr;
}

libtavrinfile::IRecording& COrbicastDoc::recording() const { return *recording_; }

uint32_t COrbicastDoc::frameWidth() const { return fileUsable_ && recording_ ? recording_->Width() : 0; }

uint32_t COrbicastDoc::frameHeight() const { return fileUsable_ && recording_ ? recording_->Height() : 0; }

bool COrbicastDoc::hasFrameTimes() const { return fileUsable_ && recording_ && recording_->HasFrameTimes(); }

std::string COrbicastDoc::recordingPath() const {
  return fileUsable_ && recording_ ? recording_->Path() : std::string();
}

bool COrbicastDoc::IsRecordingFile(const std::string& path) const {
  if (!fileUsable_ || !recording_) return false;
  for (const std::string& source : recording_->Files()) {
    if (FileAccess::SameFile(source, path)) return true;
  }
  return false;
}

std::optional<int32_t> COrbicastDoc::ShownFrameIndex() const {
  if (currentFrame() == nullptr) return std::nullopt;
  return currentFrameIndex_;
}

bool COrbicastDoc::OnOpenDocument(const QString& path) {
  // The standard step checks the file can be opened and then lets go of the
  // previous file (DeleteContents closes it), so from here on nothing old is
  // usable.
  if (!Document::OnOpenDocument(path)) return false;

  const std::string filePath = QFile::encodeName(path).toStdString();
  libtavrinfile::RecordingOpener::Format format = libtavrinfile::RecordingOpener::Format::kUnknown;
  std::string error;
  if (!libtavrinfile::RecordingOpener::Detect(filePath, format, error)) {
    prompt().ShowMessageBox(DocumentMessages::OpeningFailed());
    return false;
  }
  const bool opened = format == libtavrinfile::RecordingOpener::Format::kAdv ? OpenAdv(path) : OpenOtherFormat(filePath);
  if (!opened) return false;
  fileUsable_ = true;
  for (const std::string& note : recording_->Notes()) {
    libtavrinbase::Log(("I " + recording_->Path() + ": " + note).c_str());
  }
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

bool COrbicastDoc::OpenAdv(const QString& path) {
  auto access = std::make_unique<FileAccess>();
  if (!access->OpenForReading(QFile::encodeName(path).toStdString())) {
    prompt().ShowMessageBox(DocumentMessages::OpeningFailed());
    return false;
  }
  auto file = std::make_unique<AdvFile>();
  // The recovery's trace lines are for the command-line tool; the program
  // shows its progress in a window and notes the outcome in the log.
  file->setRecoveryTrace(nullptr);
  if (!ReadHeaderOrRecover(*access, *file)) return false;
  TakeRecording(std::make_unique<libtavrinfile::AdvRecording>(std::move(access), std::move(file)));
  return true;
}

bool COrbicastDoc::OpenOtherFormat(const std::string& path) {
  std::string error;
  std::unique_ptr<libtavrinfile::IRecording> opened = libtavrinfile::RecordingOpener::Open(path, error);
  if (!opened) {
    libtavrinbase::Log(("E " + error).c_str());
    prompt().ShowMessageBox(DocumentMessages::NotOpened(path, error));
    return false;
  }
  TakeRecording(std::move(opened));
  // Neither format stores a frame rate: the pace comes from the frame times,
  // read before the first frame is shown so that it stays the current one.
  timedFramePeriodMs_ = TimedFramePeriod::Of(*recording_);
  return true;
}

void COrbicastDoc::TakeRecording(std::unique_ptr<libtavrinfile::IRecording> recording) {
  recording_ = std::move(recording);
  timedFramePeriodMs_ = 0;
}

bool COrbicastDoc::ReadHeaderOrRecover(FileAccess& access, AdvFile& file) {
  const AdvResult result = file.ReadHeader(access);
  if (result.ok()) return true;
  return OfferIndexRecovery(result, access, file);
}

bool COrbicastDoc::OfferIndexRecovery(const AdvResult& headerResult, FileAccess& access, AdvFile& file) {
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
    rebuilt = file.RecoverIndex(access, fast, &progress);
  }
  if (!rebuilt.ok()) {
    libtavrinbase::Log(rebuilt.code() == AdvResult::kCancelled ? "I index recovery cancelled"
                                                               : "E index recovery failed");
    return false;
  }
  const int64_t found = static_cast<int64_t>(file.mainIndex().size());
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
  if (IsRecordingFile(QFile::encodeName(path).toStdString())) {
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
  recording_.reset();
  timedFramePeriodMs_ = 0;
  ++fileSerial_;
  fileUsable_ = false;
  currentFrameComplete_ = false;
  currentFrameError_.clear();
  currentFrameIndex_ = 0;
  UpdateAllViews();
}

bool COrbicastDoc::ReadFrame(int32_t frameIndex, FailureReport report) {
  if (!fileUsable_ || frameIndex < 0 || frameIndex >= frameCount()) return false;

  std::string reason;
  const AdvResult result = recording_->ReadFrame(static_cast<uint32_t>(frameIndex), *frame_, reason);
  currentFrameComplete_ = result.ok();
  currentFrameIndex_ = frameIndex;
  if (!result.ok()) {
    // ADV's reasons are its result texts, as its users know them; the other
    // readers say in words of their own what is wrong with the frame.
    const bool adv = recording_->AdvSource() != nullptr;
    currentFrameError_ = adv ? QString::fromLatin1(result.Message()) : QString::fromStdString(reason);
    if (report == FailureReport::kMessageBox) {
      prompt().ShowMessageBox(adv ? DocumentMessages::ReadingFrameFailed(result)
                                  : DocumentMessages::ReadingFrameFailed(currentFrameError_));
    }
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
  // Swapped, not copied: the previous frame goes back to the caller for its
  // buffer to be reused.
  frame_.swap(frame);
  currentFrameComplete_ = true;
  currentFrameError_.clear();
  libtavrinbase::NotificationService::Instance().Publish(libtavrinbase::kTopicFrameChanged);
  return true;
}

int32_t COrbicastDoc::frameCount() const {
  if (!fileUsable_) return 0;
  // The count is stored unsigned; a count beyond the index type's range is
  // cut, which only hides frames no index could reach anyway.
  const uint32_t count = recording_->FrameCount();
  return count > uint32_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(count);
}

const AdvFrame* COrbicastDoc::currentFrame() const {
  return fileUsable_ && currentFrameComplete_ ? frame_.get() : nullptr;
}

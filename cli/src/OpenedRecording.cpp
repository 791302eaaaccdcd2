/*
 * Opens a file, reads its header and, only on a missing index table with a recovery method chosen,
 * replaces that result with the recovery's. Release hands the access and the file to a library
 * recording.
 */
#include "OpenedRecording.h"

#include <cstdio>
#include <ostream>
#include <utility>

#include "AdvRecording.h"

// Only the exact words "fast" and "slow" are accepted; anything else is empty for the caller to
// refuse.
std::optional<Recovery> ParseRecovery(const std::string& text) {
  if (text == "fast") return Recovery::kFast;
  if (text == "slow") return Recovery::kSlow;
  return std::nullopt;
}

OpenedRecording::OpenedRecording() : access_(std::make_unique<FileAccess>()), file_(std::make_unique<AdvFile>()) {}

OpenedRecording::~OpenedRecording() = default;

std::unique_ptr<libtavrinfile::AdvRecording> OpenedRecording::Release() {
  return std::make_unique<libtavrinfile::AdvRecording>(std::move(access_), std::move(file_));
}

bool OpenedRecording::Open(const std::string& path, Recovery recovery, std::ostream& err) {
  if (!access_->OpenForReading(path)) {
    err << "tavrin: cannot open " << path << " for reading: " << FileAccess::OpenFailureText(access_->openError())
        << "\n";
    return false;
  }
  result_ = file_->ReadHeader(*access_);
  if (result_.code() == AdvResult::kIndexTablesMissing && recovery != Recovery::kNone) {
    // Flushing `err` first, and stderr afterwards, keeps earlier messages, the recovery trace and
    // later messages in their order on the terminal.
    err.flush();
    file_->setRecoveryTrace(stderr);
    result_ = file_->RecoverIndex(*access_, recovery == Recovery::kFast);
    std::fflush(stderr);
    recovered_ = true;
  }
  return true;
}

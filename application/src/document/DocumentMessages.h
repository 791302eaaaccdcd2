#pragma once

#include <cstdint>
#include <string>

#include "MessageBoxRequest.h"
#include "ProgressRequest.h"
#include "TaskDialogRequest.h"

class AdvResult;

// The messages of opening a recording and reading its frames, word for word
// as users and their support threads know them.
class DocumentMessages {
 public:
  // The file could not be opened as a stream.
  static MessageBoxRequest OpeningFailed();
  // The header or index could not be read; for a missing index table the
  // content explains the two recovery methods and the buttons are "Fast
  // scan" (answers Yes), "Slow scan" (answers No) and "Cancel".
  static TaskDialogRequest ReadingFailed(const AdvResult& result);
  // The window watching an index recovery scan.
  static ProgressRequest RecoveryProgress(bool fast);
  // Its text once `bytesScanned` of `fileSize` bytes have been scanned and
  // `framesFound` frames found.
  static QString RecoveryProgressText(int64_t bytesScanned, int64_t fileSize, int64_t framesFound);
  // The index table was rebuilt and holds `frameCount` entries.
  static TaskDialogRequest RecoverySucceeded(int64_t frameCount);
  // A frame could not be read.
  static MessageBoxRequest ReadingFrameFailed(const AdvResult& result);
  // A SER or FITS frame could not be read; `reason` says why.
  static MessageBoxRequest ReadingFrameFailed(const QString& reason);
  // A file that is no ADV recording did not open: `error` is the opener's
  // text, naming the file or not.
  static MessageBoxRequest NotOpened(const std::string& path, const std::string& error);
  // Save As without an open recording.
  static MessageBoxRequest NothingToSave();
  // Save As onto the open recording itself.
  static MessageBoxRequest SavingOntoItself();
  // Save As could not write the copy; `reason` says why.
  static MessageBoxRequest SavingFailed(const QString& reason);
};

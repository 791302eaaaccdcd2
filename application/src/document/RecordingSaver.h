#pragma once

#include <QString>

class AdvFile;
class FileAccess;
class QWidget;

// Writes the whole open recording to a new ADV file, with a freshly written
// index table, through the same ADV export as the export dialog (frames as
// the reader decodes them, Lagarith16-compressed when the source's frames
// are). A progress window lets the user cancel. The copy is written under a
// partial name beside the target (see DurableFile) and takes the target's
// name only when complete, so a cancelled or failed save leaves neither a cut
// file nor a damaged earlier file.
//
// The reader's current frame moves while the frames are read.
class RecordingSaver {
 public:
  enum class Outcome { kSaved, kCancelled, kFailed };

  // How long a save runs before its progress window shows.
  static constexpr int kDefaultProgressDelayMs = 300;

  RecordingSaver(AdvFile& reader, FileAccess& sourceAccess, int progressDelayMs = kDefaultProgressDelayMs);

  Outcome SaveTo(const QString& target, QWidget* progressOwner);
  // Why the last SaveTo failed.
  const QString& errorText() const { return errorText_; }

 private:
  Outcome Fail(const QString& text);

  AdvFile& reader_;
  FileAccess& sourceAccess_;
  int progressDelayMs_;
  QString errorText_;
};

#pragma once

#include <QString>

class QWidget;
namespace libtavrinfile {
class IRecording;
}

// Writes the whole open recording to a new ADV file, with a freshly written
// index table, through the same ADV export as the export dialog (frames as
// the reader decodes them, Lagarith16-compressed when the source's frames
// are, and always for a SER or FITS source, which becomes a lossless ADV
// archive). A progress window lets the user cancel. The copy is written under a
// partial name beside the target (see DurableFile) and takes the target's
// name only when complete, so a cancelled or failed save leaves neither a cut
// file nor a damaged earlier file.
//
// The source is read on the calling thread; frames it held are not kept.
class RecordingSaver {
 public:
  enum class Outcome { kSaved, kCancelled, kFailed };

  // How long a save runs before its progress window shows.
  static constexpr int kDefaultProgressDelayMs = 300;

  explicit RecordingSaver(libtavrinfile::IRecording& source, int progressDelayMs = kDefaultProgressDelayMs);

  Outcome SaveTo(const QString& target, QWidget* progressOwner);
  // Why the last SaveTo failed.
  const QString& errorText() const { return errorText_; }

 private:
  Outcome Fail(const QString& text);

  libtavrinfile::IRecording& source_;  // not owned
  int progressDelayMs_;
  QString errorText_;
};

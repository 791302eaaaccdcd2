/*
 * Picks the reader from the file's first bytes. SER and FITS go through RecordingOpener; anything
 * else, including a file that cannot be read, goes through OpenedRecording, which can rebuild an
 * ADV index first. An ADV file is then refused if it is no recording, if its reader rejected it,
 * or if its frame size is a problem. Each refusal writes one line to `err` and returns null.
 */
#include "SourceRecording.h"

#include <ostream>

#include "AdvRecording.h"
#include "OpenedRecording.h"
#include "RecordingOpener.h"

using libtavrinfile::IRecording;
using libtavrinfile::RecordingOpener;

bool SourceRecording::IsSerOrFits(const std::string& path) {
  RecordingOpener::Format format = RecordingOpener::Format::kUnknown;
  std::string error;
  if (!RecordingOpener::Detect(path, format, error)) return false;
  return format == RecordingOpener::Format::kSer || format == RecordingOpener::Format::kFits;
}

std::unique_ptr<IRecording> SourceRecording::OpenSerOrFits(const std::string& path, std::ostream& err) {
  std::string error;
  std::unique_ptr<IRecording> recording = RecordingOpener::Open(path, error);
  if (!recording) err << "tavrin: " << error << "\n";
  return recording;
}

std::unique_ptr<IRecording> SourceRecording::Open(const std::string& path, Recovery recovery, std::ostream& err) {
  if (IsSerOrFits(path)) {
    std::unique_ptr<IRecording> other = OpenSerOrFits(path, err);
    if (other) {
      // The reader's notes are reported even when the recording opened, so that a cut-short file
      // is not passed over in silence.
      for (const std::string& note : other->Notes()) err << "tavrin: " << path << ": " << note << "\n";
    }
    return other;
  }

  OpenedRecording adv;
  if (!adv.Open(path, recovery, err)) return nullptr;
  // Checked before the result, so a file that is no recording gets the opener's wording rather
  // than an ADV error.
  if (adv.notARecording()) {
    err << "tavrin: " << RecordingOpener::NotARecordingText(path) << "\n";
    return nullptr;
  }
  if (!adv.result().ok()) {
    err << "tavrin: " << path << " rejected: " << adv.result().Message() << "\n";
    return nullptr;
  }
  if (const std::string problem = adv.file().FrameSizeProblem(); !problem.empty()) {
    err << "tavrin: " << path << " rejected: " << problem << "\n";
    return nullptr;
  }
  // Hands ownership of the opened ADV recording to the caller.
  return adv.Release();
}

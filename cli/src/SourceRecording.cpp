#include "SourceRecording.h"

#include <ostream>

#include "AdvRecording.h"
#include "OpenedRecording.h"
#include "RecordingOpener.h"

using libtavrinfile::IRecording;
using libtavrinfile::RecordingOpener;

std::unique_ptr<IRecording> SourceRecording::Open(const std::string& path, Recovery recovery, std::ostream& err) {
  RecordingOpener::Format format = RecordingOpener::Format::kUnknown;
  std::string error;
  // A file that cannot even be read goes the ADV way, which words that
  // failure as the commands always have.
  const bool detected = RecordingOpener::Detect(path, format, error);
  if (detected && (format == RecordingOpener::Format::kSer || format == RecordingOpener::Format::kFits)) {
    std::unique_ptr<IRecording> other = RecordingOpener::Open(path, error);
    if (!other) {
      err << "tavrin: " << error << "\n";
      return nullptr;
    }
    for (const std::string& note : other->Notes()) err << "tavrin: " << path << ": " << note << "\n";
    return other;
  }

  OpenedRecording adv;
  if (!adv.Open(path, recovery, err)) return nullptr;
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
  return adv.Release();
}

/*
 * Builds a SerRecording over a SerReader for both a first open and Reopen, and turns the reader's
 * yes-or-no frame reads into result codes through ReadOutcome.
 */
#include "SerRecording.h"

namespace libtavrinfile {

std::unique_ptr<SerRecording> SerRecording::Open(const std::string& path, std::string& error) {
  std::unique_ptr<SerReader> reader = SerReader::Open(path, error);
  if (!reader) return nullptr;
  return std::make_unique<SerRecording>(std::move(reader));
}

std::unique_ptr<IRecording> SerRecording::Reopen(std::string& error) const {
  std::unique_ptr<SerReader> reader = reader_->Reopen(error);
  if (!reader) return nullptr;
  return std::make_unique<SerRecording>(std::move(reader));
}

AdvResult SerRecording::ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) {
  return ReadOutcome(reader_->ReadFrame(index, out, reason), index);
}

RecordingIdentity SerRecording::Identity() const {
  const HeaderEntries& header = Header();
  // The object is left empty. Each other field is the text of the first header entry with that
  // key, or empty when there is none.
  return {HeaderValue(header, "Observer"), HeaderValue(header, "Instrument"), HeaderValue(header, "Telescope"), {}};
}

}  // namespace libtavrinfile

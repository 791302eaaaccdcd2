/*
 * Adapts FitsReader to IRecording: Open and Reopen each wrap a new reader together with the path
 * first given, and ReadFrame passes the reader's answer through ReadOutcome along with the frame
 * index.
 */
#include "FitsRecording.h"

namespace libtavrinfile {

std::unique_ptr<FitsRecording> FitsRecording::Open(const std::string& path, std::string& error) {
  std::unique_ptr<FitsReader> reader = FitsReader::Open(path, error);
  if (!reader) return nullptr;
  return std::make_unique<FitsRecording>(path, std::move(reader));
}

std::unique_ptr<IRecording> FitsRecording::Reopen(std::string& error) const {
  std::unique_ptr<FitsReader> reader = reader_->Reopen(error);
  if (!reader) return nullptr;
  return std::make_unique<FitsRecording>(path_, std::move(reader));
}

AdvResult FitsRecording::ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) {
  return ReadOutcome(reader_->ReadFrame(index, out, reason), index);
}

RecordingIdentity FitsRecording::Identity() const {
  const HeaderEntries& header = Header();
  // INSTRUME takes the place that AdvRecording gives CAMERA-MODEL, and there is no AUTHOR fallback
  // for a missing OBSERVER.
  return {HeaderValue(header, "OBSERVER"), HeaderValue(header, "INSTRUME"), HeaderValue(header, "TELESCOP"),
          HeaderValue(header, "OBJECT")};
}

}  // namespace libtavrinfile

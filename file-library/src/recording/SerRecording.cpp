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

}  // namespace libtavrinfile

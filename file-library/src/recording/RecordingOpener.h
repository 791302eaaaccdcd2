#pragma once

#include <memory>
#include <string>

#include "IRecording.h"

namespace libtavrinfile {

// Opens a recording of any format the library reads, chosen by what the
// file starts with, never by its name: observers rename files, and a wrong
// extension must not make a good recording unreadable.
class RecordingOpener {
 public:
  enum class Format { kUnknown, kAdv, kSer, kFits };

  // The format the file's first bytes announce; kUnknown when they announce
  // none. False with `error` when the file cannot be opened or read.
  static bool Detect(const std::string& path, Format& format, std::string& error);
  // Null with the reason in plain words when the file cannot be opened, is
  // none of the formats, or its reader rejects it.
  static std::unique_ptr<IRecording> Open(const std::string& path, std::string& error);
  // "PATH is not a recording this program can open (ADV, SER or FITS)".
  static std::string NotARecordingText(const std::string& path);
};

}  // namespace libtavrinfile

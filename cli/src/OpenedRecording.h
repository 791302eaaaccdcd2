#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "AdvFile.h"
#include "FileAccess.h"
#include "Recovery.h"

namespace libtavrinfile {
class AdvRecording;
}

// An ADV file opened for the commands: its header read and, when the header
// reports a missing index table and a recovery method was asked for, the index
// rebuilt by scanning (progress traces on standard error, so that standard
// output keeps the JSON document).
class OpenedRecording {
 public:
  OpenedRecording();
  ~OpenedRecording();

  // False (with a message on `err`) when the file cannot be opened at all;
  // otherwise the header's result, or the recovery's, is in result().
  bool Open(const std::string& path, Recovery recovery, std::ostream& err);

  const AdvResult& result() const { return result_; }
  // The file does not start like any recording the tool reads (ADV, SER or
  // FITS were sniffed before): it gets the plain refusal rather than the
  // ADV reader's "Invalid magic number".
  bool notARecording() const { return result_.code() == AdvResult::kInvalidMagic && !recovered_; }
  bool recovered() const { return recovered_; }
  FileAccess& access() { return *access_; }
  AdvFile& file() { return *file_; }

  // Hands the file, with an index rebuilt in memory, to the library as a
  // recording; this object is then empty and must not be used again.
  std::unique_ptr<libtavrinfile::AdvRecording> Release();

 private:
  std::unique_ptr<FileAccess> access_;
  std::unique_ptr<AdvFile> file_;
  AdvResult result_;
  bool recovered_ = false;
};

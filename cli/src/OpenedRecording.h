#pragma once

#include <iosfwd>
#include <string>

#include "AdvFile.h"
#include "FileAccess.h"
#include "Recovery.h"

// An ADV file opened for the commands: its header read and, when the header
// reports a missing index table and a recovery method was asked for, the index
// rebuilt by scanning (progress traces on standard error, so that standard
// output keeps the JSON document).
class OpenedRecording {
 public:
  // False (with a message on `err`) when the file cannot be opened at all;
  // otherwise the header's result, or the recovery's, is in result().
  bool Open(const std::string& path, Recovery recovery, std::ostream& err);

  const AdvResult& result() const { return result_; }
  // The file does not start like any recording the tool reads (ADV, SER or
  // FITS were sniffed before): it gets the plain refusal rather than the
  // ADV reader's "Invalid magic number".
  bool notARecording() const { return result_.code() == AdvResult::kInvalidMagic && !recovered_; }
  bool recovered() const { return recovered_; }
  FileAccess& access() { return access_; }
  AdvFile& file() { return file_; }

 private:
  FileAccess access_;
  AdvFile file_;
  AdvResult result_;
  bool recovered_ = false;
};

#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "Recovery.h"

// `tavrin frame FILE INDEX [--pgm OUT.pgm]`: one frame of the main stream as
// JSON (timestamps, status values, a SHA-256 of its pixels), optionally also
// written as a 16-bit PGM image. SER and FITS recordings give the same
// digest over the same picture.
class FrameCommand {
 public:
  FrameCommand(std::string path, int64_t index, std::string pgmPath, Recovery recovery)
      : path_(std::move(path)), index_(index), pgmPath_(std::move(pgmPath)), recovery_(recovery) {}

  // A decimal integer with an optional sign; empty when the text is anything
  // else. Values beyond 64 bits saturate: they are outside every index anyway.
  static std::optional<int64_t> ParseIndex(const std::string& text);

  // Exit status: 0 success, 1 when the file or frame is rejected, the PGM
  // would replace the recording itself, or the PGM cannot be written (the
  // JSON's result is then the write error, with nothing of the frame).
  int Run(std::ostream& out, std::ostream& err) const;

 private:
  // A SER or FITS recording: the frame's times (null when unknown), its
  // exposure and the pixel digest, the keys ADV prints for them.
  int RunSerOrFits(std::ostream& out, std::ostream& err) const;

  std::string path_;
  int64_t index_;
  std::string pgmPath_;  // empty: no image file
  Recovery recovery_;
};

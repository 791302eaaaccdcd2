#pragma once

#include <iosfwd>
#include <string>

#include "Recovery.h"

// `tavrin recover FILE (--fast|--slow) -o OUT.adv [--compress]
// [--skip-damaged]`: rebuilds a missing index table and writes the repaired
// recording. A file that has an index is copied as it is read.
//
// As with export, a frame that cannot be read fails the command and nothing
// is written, unless skipDamaged: then it is left out, named on `err` and
// listed in the JSON ("frames_skipped", counted from 1). A recording of
// which no frame can be written always fails.
class RecoverCommand {
 public:
  RecoverCommand(std::string path, Recovery recovery, std::string outputPath, bool compress, bool skipDamaged)
      : path_(std::move(path)),
        recovery_(recovery),
        outputPath_(std::move(outputPath)),
        compress_(compress),
        skipDamaged_(skipDamaged) {}

  // Exit status: 0 when the repaired file was written, 1 otherwise.
  int Run(std::ostream& out, std::ostream& err) const;

 private:
  std::string path_;
  Recovery recovery_;
  std::string outputPath_;
  bool compress_;
  bool skipDamaged_;
};

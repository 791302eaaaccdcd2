#pragma once

#include <iosfwd>
#include <string>

#include "Recovery.h"

// `tavrin recover FILE (--fast|--slow) -o OUT.adv [--compress]`: rebuilds a
// missing index table and writes the repaired recording. A file that has an
// index is copied as it is read.
class RecoverCommand {
 public:
  RecoverCommand(std::string path, Recovery recovery, std::string outputPath, bool compress)
      : path_(std::move(path)), recovery_(recovery), outputPath_(std::move(outputPath)), compress_(compress) {}

  // Exit status: 0 when the repaired file was written, 1 otherwise.
  int Run(std::ostream& out, std::ostream& err) const;

 private:
  std::string path_;
  Recovery recovery_;
  std::string outputPath_;
  bool compress_;
};

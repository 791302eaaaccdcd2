#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "Recovery.h"

class AdvFile;
class AdvResult;

// `tavrin info FILE [--recover fast|slow]`: the header, layouts, tags, metadata and indexes of an
// ADV file as one JSON document. A rejected file still shows its result and
// the fields read before the rejection. A SER or FITS recording shows its
// size, frame count, own header and the reader's notes (RecordingJson).
class InfoCommand {
 public:
  InfoCommand(std::string path, Recovery recovery) : path_(std::move(path)), recovery_(recovery) {}

  // Exit status: 0 success, 1 when the file cannot be opened or is rejected.
  int Run(std::ostream& out, std::ostream& err) const;

  static nlohmann::ordered_json Describe(const AdvResult& result, const AdvFile& file);

 private:
  std::string path_;
  Recovery recovery_;
};

#pragma once

#include <CLI/CLI.hpp>

// CLI11 checks for the paths the commands take, whose refusals give the
// system's reason: CLI11's own file check says "File does not exist" also
// for a symbolic link loop or a name too long.
class PathCheck {
 public:
  // A recording to read: a regular file that can be looked at. A folder, a
  // FIFO or a device is refused here, before anything tries to open it.
  static CLI::Validator Recording();
  // A file to write: any name but an empty one.
  static CLI::Validator Target();
};

#pragma once

#include <string>
#include <vector>

namespace libtavrinfile {

// The numbered series a FITS file belongs to: from the file opened on, every
// file of its folder with the same text before and after the last number of
// its name and the next numbers in turn (name00001.fit, name00002.fit, ...;
// name99999.fit is followed by name100000.fit, as our export numbers them).
// The first missing number ends the series; files past such a gap are
// counted in the note but not taken, since a gap usually means a second run
// that reused the name.
class FitsSeriesFinder {
 public:
  // The files of the series in order, `path` first; just `path` when its
  // name holds no number or no next file exists. `note` says where a gap
  // ended the series, or stays empty.
  static std::vector<std::string> Find(const std::string& path, std::string& note);
};

}  // namespace libtavrinfile

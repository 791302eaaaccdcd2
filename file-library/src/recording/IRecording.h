#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AdvFrame.h"

namespace libtavrinfile {

// One opened recording, whatever its file format: what the player, the
// tools and exports need to show and read it. Frames come as 16-bit mono
// pixels, top row first, with their times in nanoseconds since 2010-01-01
// UTC (0 when the recording does not know them). Nothing throws.
//
// An instance serves one thread; Reopen gives another thread its own.
class IRecording {
 public:
  using HeaderEntries = std::vector<std::pair<std::string, std::string>>;

  virtual ~IRecording() = default;

  // "ADV", "SER" or "FITS".
  virtual const char* FormatName() const = 0;
  virtual const std::string& Path() const = 0;
  // Every file the frames are read from: Path alone, or a FITS series' files
  // in frame order. Whatever writes a file must not replace one of them.
  virtual std::vector<std::string> Files() const = 0;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  // Bits of a stored sample.
  virtual uint32_t BitDepth() const = 0;
  virtual uint32_t FrameCount() const = 0;
  // False when the file holds no frame times at all: they are then unknown,
  // not zero.
  virtual bool HasFrameTimes() const = 0;
  // The format's own header, as key and text in file order (a key may
  // repeat).
  virtual const HeaderEntries& Header() const = 0;
  // What the reader did that the user should know about.
  virtual const std::vector<std::string>& Notes() const = 0;

  // Reads frame `index` (from 0) into `out`; false with the reason in plain
  // words when the index is out of range or the frame cannot be read.
  virtual bool ReadFrame(uint32_t index, AdvFrame& out, std::string& error) = 0;

  // An independent reader of the same recording, for another thread; null
  // with `error` when the file cannot be opened again.
  virtual std::unique_ptr<IRecording> Reopen(std::string& error) const = 0;
};

}  // namespace libtavrinfile

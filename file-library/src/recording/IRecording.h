#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AdvFrame.h"
#include "AdvResult.h"

class AdvFile;

namespace libtavrinfile {

// Who recorded what with which equipment, as far as the file says (empty
// where it does not): what an export carries over into its own header.
struct RecordingIdentity {
  std::string observer;
  std::string instrument;
  std::string telescope;
  std::string object;
};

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
  virtual RecordingIdentity Identity() const = 0;
  // What the reader did that the user should know about.
  virtual const std::vector<std::string>& Notes() const = 0;

  // Reads frame `index` (from 0) into `out`, reusing its pixel buffer. On
  // failure the code says what kind of failure it is (ADV's own codes; the
  // other formats use kFrameIndexOutOfRange and kInvalidFrameData) and
  // `reason` says it in plain words; the caller names the frame, each in
  // its own way.
  virtual AdvResult ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) = 0;
  // Reads two frames, each into its slot (a frame in place lends its
  // buffer; an empty slot gets a new frame), with the results two ReadFrame
  // calls would give. ADV decodes both range coders side by side on one
  // core; the other formats read one after the other.
  virtual std::array<AdvResult, 2> ReadFramePair(std::array<uint32_t, 2> indexes,
                                                 std::array<std::unique_ptr<AdvFrame>, 2>& frames,
                                                 std::array<std::string, 2>& reasons);

  // An independent reader of the same recording, for another thread; null
  // with `error` when the file cannot be opened again.
  virtual std::unique_ptr<IRecording> Reopen(std::string& error) const = 0;

  // The ADV file behind the recording, null for the other formats: what an
  // ADV copy keeps as it was (layouts, tags, calibration records).
  virtual const AdvFile* AdvSource() const { return nullptr; }

  // The text of the first header entry named `key`; empty when none is.
  static std::string HeaderValue(const HeaderEntries& header, const std::string& key);

 protected:
  // The code of a read by a reader that answers only yes or no (SER, FITS):
  // out of range past the last frame, damaged otherwise.
  AdvResult ReadOutcome(bool read, uint32_t index) const;
};

}  // namespace libtavrinfile

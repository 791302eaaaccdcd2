#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AdvExportStrategyMp4.h"
#include "ExportMarkers.h"

namespace libtavrinfile {

// Everything one export needs, in plain values: the program's dialog and the
// command-line tool each fill one from their own controls or options and hand
// it to an ExportRun, so that both write the same bytes for the same request.
struct ExportRequest {
  enum class Format { kAdv, kSer, kFits, kAvi, kMp4 };

  static constexpr int32_t kStraightMidtone = 32767;
  static constexpr int32_t kDefaultBitRateKbit = AdvExportStrategyMp4::kDefaultBitRateKbit;

  Format format = Format::kAdv;
  std::string sourcePath;
  // For FITS a pattern with [FRAMENR] where each file gets its frame number.
  std::string targetPath;
  // Counted from 1, inclusive; without a last frame the range ends with the
  // recording.
  uint32_t firstFrame = 1;
  std::optional<uint32_t> lastFrame;
  // ADV: Lagarith16 compression of the frames.
  bool compress = false;
  // MP4 only.
  int32_t bitRateKbit = kDefaultBitRateKbit;
  int32_t timeScale = 1;
  // The display levels of AVI and MP4 frames, and with mapPixels the 16-bit
  // mapping of SER and FITS (value v becomes black + v (white - black) /
  // 65536). An AVI or MP4 export without a level takes it from the player's
  // preset for a newly opened file, measured on the first readable frame of
  // the range; SER and FITS take 0 and 65535.
  std::optional<int32_t> black;
  std::optional<int32_t> white;
  int32_t midtone = kStraightMidtone;
  bool mapPixels = false;
  // AVI and MP4: the overflow colours of nearly saturated pixels.
  bool overflow = false;
  // AVI and MP4: the markers drawn into the frames, as they were when the
  // request was made.
  ExportMarkers markers;
  // A frame that cannot be read is left out and listed (true) or ends the
  // export (false).
  bool skipDamaged = false;
  // Threads that read and decode frames ahead; 0 reads each frame on the
  // calling thread when it is needed.
  uint32_t readAheadWorkers = 0;
};

}  // namespace libtavrinfile

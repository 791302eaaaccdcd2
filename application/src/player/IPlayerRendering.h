#pragma once

#include <cstdint>

namespace libtavrinfile {
struct ExportRequest;
}

// What the export needs of the player's picture: a copy of how it renders a
// 16-bit frame into display pixels (for AVI and MP4), and the black and
// white levels of the display transform (the 16-bit mapping of SER and FITS).
class IPlayerRendering {
 public:
  virtual ~IPlayerRendering() = default;

  // Puts the levels, the midtone, the overflow switch and the markers with
  // their tracker into `request`, as they are now; the export renders from
  // these copies and never reads the player again.
  virtual void TakeExportRendering(libtavrinfile::ExportRequest& request) = 0;
  // Levels within 0..65535, black below white.
  virtual int32_t BlackLevel() = 0;
  virtual int32_t WhiteLevel() = 0;
};

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace libtavrinfile {

// What the reader needs from one FITS file, read through cfitsio: the image
// (the primary array, or the first image extension when the primary one is
// empty), where its data lies, its row order and times, and every header
// card as text. The pixels themselves are read by FitsReader.
struct FitsImageHeader {
  // Larger images are refused before anything is allocated.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;
  static constexpr int64_t kMaxSide = 65535;

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t planes = 1;  // NAXIS3 for a cube, bounded by the data present
  int bitpix = 0;       // 8 or 16
  int64_t bzero = 0;
  bool topDown = false;
  int64_t dataOffset = 0;
  int64_t frameBytes = 0;

  bool hasStart = false;
  int64_t start = 0;      // ns since 2010-01-01 UTC
  int64_t exposure = -1;  // ns; -1 unknown
  bool hasMid = false;    // DATE-AVG given
  int64_t mid = 0;

  std::vector<std::pair<std::string, std::string>> cards;
  std::vector<std::string> notes;

  // Reads the header of `path`. False with the reason in words when it is
  // not a FITS image this reader takes.
  static bool Read(const std::string& path, FitsImageHeader& header, std::string& error);
};

}  // namespace libtavrinfile

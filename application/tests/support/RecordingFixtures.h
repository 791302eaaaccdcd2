#pragma once

#include <cstdint>

#include <QString>

#include "SerTestFile.h"

// SER and FITS recordings for the program's tests, written by the test: SER
// byte by byte (test-support's SerLayout), FITS by astropy, the library most
// observers' FITS files pass through.
class RecordingFixtures {
 public:
  // False when the file cannot be written.
  static bool WriteSer(const QString& path, const tavrintest::SerLayout& layout);

  // Runs `body` in python3 with numpy as np and astropy.io.fits as fits,
  // in `folder`, with fitsValues(h, w, k, top) defined as FitsValue below;
  // the script's output in `output`. False when the script fails.
  static bool RunAstropy(const QString& folder, const QString& body, QString& output);

  // Stored value of row `row` (as stored, 0 first in the file) and column
  // `x` of frame `k`: distinct in every position, at most `top`.
  static uint16_t FitsValue(uint32_t width, uint32_t row, uint32_t x, uint32_t k, uint32_t top);
};

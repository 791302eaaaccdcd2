#pragma once

#include <cstdint>

#include <QString>

// Small ADV files for the program's tests, written byte by byte with the
// test-data builder.
class AdvFixtures {
 public:
  static constexpr uint32_t kWidth = 8;
  static constexpr uint32_t kHeight = 6;

  // A valid recording of `frames` raw frames; pixel (x, y) of frame f holds
  // 1000 * (f + 1) + 10 * y + x.
  static bool WriteGood(const QString& path, int frames = 3);
  // The same without an index table. Frame 2 carries a shorter status text
  // than the others, so the fast scan, which jumps by the size of the first
  // frames, finds 3 of the 4 frames and the slow scan all 4.
  static bool WriteWithoutIndex(const QString& path);
  static constexpr int kFramesFoundFast = 3;
  static constexpr int kFramesFoundSlow = 4;
  // A valid header with neither frames nor index table.
  static bool WriteZeroFramesWithoutIndex(const QString& path);
  // A valid recording of `frames` frames whose frame `damaged` (counted
  // from 0) has a broken record.
  static bool WriteWithDamagedFrame(const QString& path, int damaged, int frames = 3);
  // A file that is not ADV at all.
  static bool WriteNotAdv(const QString& path);

  static uint16_t PixelValue(int frame, uint32_t x, uint32_t y) {
    return static_cast<uint16_t>(1000 * (frame + 1) + 10 * y + x);
  }
};

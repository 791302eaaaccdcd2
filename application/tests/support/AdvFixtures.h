#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
  // than the others: frames of varying size, which both scans find, all 4.
  static bool WriteWithoutIndex(const QString& path);
  static constexpr int kFramesFoundFast = 4;
  static constexpr int kFramesFoundSlow = 4;
  // The same 4 frames without index table, where frame 1's pixel data holds
  // the bytes of a frame magic: the fast scan steps over the pixel data and
  // finds the 4 frames, the slow scan takes the bytes for a fifth frame.
  static bool WriteWithoutIndexMagicInPixels(const QString& path);
  static constexpr int kMagicInPixelsFramesFast = 4;
  static constexpr int kMagicInPixelsFramesSlow = 5;
  // A recording of 4 frames whose copy stopped inside its last frame: no
  // index table, and 3 whole frames.
  static bool WriteCutInsideLastFrame(const QString& path);
  static constexpr int kFramesOfCutRecording = 3;
  // A valid header with neither frames nor index table.
  static bool WriteZeroFramesWithoutIndex(const QString& path);
  // A valid recording of `frames` frames whose frame `damaged` (counted
  // from 0) has a broken record.
  static bool WriteWithDamagedFrame(const QString& path, int damaged, int frames = 3);
  // A recording of `frames` raw frames of width x height, each exposed
  // `exposureNs`, whose pixel (x, y) of frame f is value(f, x, y).
  using PixelFunction = std::function<uint16_t(int frame, uint32_t x, uint32_t y)>;
  static bool WriteCustom(const QString& path, int frames, uint32_t width, uint32_t height, uint32_t exposureNs,
                          const PixelFunction& value);
  // WriteGood's frames, one per start time (ns since 2010-01-01 UTC).
  static bool WriteStartingAt(const QString& path, const std::vector<int64_t>& starts);
  // A file that is not ADV at all.
  static bool WriteNotAdv(const QString& path);

  static uint16_t PixelValue(int frame, uint32_t x, uint32_t y) {
    return static_cast<uint16_t>(1000 * (frame + 1) + 10 * y + x);
  }
};

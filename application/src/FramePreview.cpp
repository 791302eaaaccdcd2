/*
 * Turns a frame's 16-bit samples into an 8-bit grey QImage with a linear stretch. StretchLevels
 * builds a 65536-bin histogram and uses Percentile to pick black at the 2 % point and white at the
 * 99.9 % point. Render then maps each sample through (v - black) * 255 / (white - black), rounded
 * and clamped to the range 0 to 255.
 */
#include "FramePreview.h"

#include <algorithm>
#include <vector>

#include "AdvFrame.h"

namespace {

// The smallest sample value v such that more than `fraction` of all samples are <= v.
uint16_t Percentile(const std::vector<uint32_t>& counts, uint64_t total, double fraction) {
  // The wanted count is truncated. For example, a total of 1000 at fraction 0.02 gives 20, and the
  // result is the first value whose running count exceeds 20, that is the 21st smallest sample.
  const auto wanted = static_cast<uint64_t>(static_cast<double>(total) * fraction);
  uint64_t seen = 0;
  for (size_t value = 0; value < counts.size(); ++value) {
    seen += counts[value];
    if (seen > wanted) return static_cast<uint16_t>(value);
  }
  return 65535;
}

}  // namespace

FramePreview::Levels FramePreview::StretchLevels(std::span<const uint16_t> pixels) {
  if (pixels.empty()) return {};
  std::vector<uint32_t> counts(65536, 0);
  for (uint16_t pixel : pixels) ++counts[pixel];
  Levels levels{Percentile(counts, pixels.size(), 0.02), Percentile(counts, pixels.size(), 0.999)};
  // A flat frame gives equal levels, for example all samples at 100 give black 100 and white 101,
  // so the divisor in Render is never zero. An all-65535 frame becomes black 65534 and white
  // 65535.
  if (levels.white <= levels.black) {
    if (levels.black == 65535) --levels.black;
    levels.white = static_cast<uint16_t>(levels.black + 1);
  }
  return levels;
}

QImage FramePreview::Render(const AdvFrame& frame, uint32_t width, uint32_t height) {
  const uint64_t pixelCount = uint64_t{width} * height;
  // A pixel count that does not match width times height, or a side that does not fit a Qt int,
  // gives a null image.
  if (pixelCount == 0 || frame.pixels.size() != pixelCount || width > INT32_MAX || height > INT32_MAX) return {};

  const Levels levels = StretchLevels(frame.pixels);
  const double scale = 255.0 / (levels.white - levels.black);
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Grayscale8);
  if (image.isNull()) return {};
  const uint16_t* source = frame.pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    uchar* row = image.scanLine(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      const int value = static_cast<int>((static_cast<int>(*source++) - levels.black) * scale + 0.5);
      row[x] = static_cast<uchar>(std::clamp(value, 0, 255));
    }
  }
  return image;
}

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "HistogramDragger.h"
#include "ThreadSafeDoubleBuffer.h"

namespace libtavrinbase {

// The brightness histogram of the frame on display and the display transform
// that turns 16-bit pixel values into grey display pixels 0x00RRGGBB.
//
// The transform is set by three levels: black, white and the midtone that
// bends the curve between them. The histogram works in the coordinates of the
// histogram control but knows nothing of any user-interface toolkit.
//
// Nothing is allocated after construction: counting, mapping, rebuilding the
// transform and the mouse operations all work in storage made up front.
class Histogram {
 public:
  static constexpr int32_t kBinCount = 1024;
  static constexpr int32_t kBinShift = 6;
  static constexpr int32_t kLutSize = 65536;
  static constexpr int32_t kCurveSize = 65;
  // The first kEdgeRows + 1 rows and the last kEdgeRows rows are neither
  // counted nor marked, so that what lies along the frame's edges does not
  // sway the levels: both cover rows kEdgeRows + 1 .. height - kEdgeRows - 1.
  static constexpr int32_t kEdgeRows = 16;
  // 98 % and 90 % of 65535, rounded up.
  static constexpr uint16_t kRedOverflow = 64225;
  static constexpr uint16_t kYellowOverflow = 58982;
  // The click zone starts this far into the control; the area sits at
  // (kAreaLeft, kAreaTop) of it.
  static constexpr int32_t kAreaLeft = 12;
  static constexpr int32_t kAreaTop = 2;

  Histogram();
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;
  virtual ~Histogram();

  // Counts the frame's pixel values into 1024 bins of 64 values each and
  // publishes the counts through the double buffer; FetchCounts takes them
  // over. `pixels` holds width x height values, first row first. A frame of
  // 33 rows or less, or one without pixels, publishes all-zero counts.
  void CountFrame(const uint16_t* pixels, int32_t width, int32_t height);
  void FetchCounts();

  // Maps every pixel through the transform into `output` (width x height
  // display pixels). With bottomUp the output holds the last row first. With
  // markOverflow, pixels of the counted rows at or above kRedOverflow come out
  // red and those at or above kYellowOverflow yellow. Does nothing without
  // pixels or output or for a non-positive size.
  void MapFrame(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height, bool bottomUp,
                bool markOverflow) const;

  // Recomputes the lookup table and the drawing curve from the three levels.
  void RebuildTransform();

  // Sets black and white so that (100 - percent) / 2 % of the counted pixels
  // lie below black and as many above white, and straightens the midtone.
  // `percent` is taken within 0..100; a NaN changes nothing. White always
  // ends above black: when both fall in one bin (a frame of one value, a
  // saturated one) white takes the next bin level, or black the one below the
  // top; a frame with nothing counted (33 rows or less) gets 0 .. 65535.
  void ApplyPercentile(double percent);

  // Sets the three levels directly, each within 0..65535, for callers that
  // have no histogram control (the command-line export). Mouse limits are
  // left as they are.
  void SetLevels(int32_t black, int32_t white, int32_t midtone);

  // The size of the histogram area in the control; the area of every level
  // becomes (kAreaLeft, kAreaTop, width, height).
  void SetArea(int32_t width, int32_t height);

  // A press: on a handle it starts dragging that level and returns 1;
  // otherwise, inside the click zone, it sets the black level (the white level
  // when setRange) and returns 0. Neither level can pass the other.
  int32_t OnMouseDown(int32_t x, int32_t y, bool setRange);
  // Moves every level being dragged to the point, within its limits; returns
  // 1 when a level was being dragged.
  int32_t OnMouseMove(int32_t x, int32_t y);
  void EndDrag();

  // "black - white", for example "0 - 65535".
  std::string RangeText() const;

  int32_t BlackLevel() const { return blackDragger_.value; }
  int32_t WhiteLevel() const { return whiteDragger_.value; }
  int32_t MidtoneLevel() const { return midtoneDragger_.value; }

  const HistogramDragger& BlackDragger() const { return blackDragger_; }
  const HistogramDragger& WhiteDragger() const { return whiteDragger_; }
  const HistogramDragger& MidtoneDragger() const { return midtoneDragger_; }
  int32_t AreaWidth() const { return areaWidth_; }
  int32_t AreaHeight() const { return areaHeight_; }

  // Bin k counts the values 64k .. 64k + 63. maxCount and totalCount leave out
  // bins 0 and 1023 (black and saturated pixels).
  std::span<const uint64_t, kBinCount> Bins() const {
    return std::span<const uint64_t, kBinCount>(bins_.get(), kBinCount);
  }
  uint64_t MaxCount() const { return maxCount_; }
  uint64_t TotalCount() const { return totalCount_; }
  // Entry v is the display pixel of input value v.
  std::span<const uint32_t, kLutSize> Lut() const {
    return std::span<const uint32_t, kLutSize>(lut_.get(), kLutSize);
  }
  // curve[0] is 0; curve[k] is the display grey of input 1024k - 1.
  const std::array<int32_t, kCurveSize>& Curve() const { return curve_; }

 private:
  // Four counters per bin, used round-robin by neighbouring pixels: repeated
  // values in a flat sky then do not wait on each other's increments.
  static constexpr int32_t kSubHistograms = 4;

  void CountPixels(const uint16_t* pixels, uint64_t count);
  void FoldSubCounts();
  bool InClickZone(int32_t x, int32_t y) const;
  void PercentileLevels(double percent, int64_t& black, int64_t& white) const;
  static void MapRow(const uint32_t* lut, const uint16_t* in, uint32_t* out, int32_t width);

  HistogramDragger blackDragger_;
  HistogramDragger whiteDragger_;
  HistogramDragger midtoneDragger_;
  std::unique_ptr<ThreadSafeDoubleBuffer> countsBuffer_;
  int32_t areaWidth_ = 0;
  int32_t areaHeight_ = 0;
  std::unique_ptr<uint32_t[]> lut_;
  // The transform with the overflow colours applied, for the rows that are
  // marked: marking then costs no more than the plain lookup.
  std::unique_ptr<uint32_t[]> markedLut_;
  uint64_t maxCount_ = 0;
  uint64_t totalCount_ = 0;
  std::unique_ptr<uint64_t[]> bins_;
  std::array<int32_t, kCurveSize> curve_{};
  // Working storage of CountFrame.
  std::unique_ptr<uint32_t[]> subCounts_;
  std::unique_ptr<uint64_t[]> frameCounts_;
};

}  // namespace libtavrinbase

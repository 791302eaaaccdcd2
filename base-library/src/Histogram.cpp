#include "Histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace libtavrinbase {

namespace {

constexpr int32_t kMidtoneStraight = 32767;
constexpr uint32_t kGreyStep = 0x010101;
constexpr uint32_t kRedOnly = 0x00FF0000;
constexpr uint32_t kRedAndGreen = 0x00FFFF00;
// The click zone ends this many rows above areaHeight, that is 8 rows above
// the area's bottom edge.
constexpr int32_t kClickZoneBottomMargin = 6;
// Sub-counters are 32-bit; folding them into the 64-bit counts at least this
// often keeps each of them far from overflowing on any frame size.
constexpr uint64_t kPixelsPerFold = uint64_t{1} << 30;

static_assert(Histogram::kBinCount * sizeof(uint64_t) == ThreadSafeDoubleBuffer::kBufferSize,
              "one block of the double buffer carries exactly the 1024 counters");

// The display grey (0..255) of input v for black b < white w and midtone
// bend m; the quadratic passes through (0, 0), (0.5, m) and (1, 1).
uint32_t GreyBetween(int32_t v, int32_t b, int32_t w, double squareFactor, double linearFactor) {
  const double t = static_cast<double>(v - b) / static_cast<double>(w - b);
  double f = (squareFactor * t) * t + linearFactor * t;
  f = f < 0.0 ? 0.0 : std::min(1.0, f);
  return static_cast<uint32_t>(f * 255.0);
}

// The display value of bin k's lower edge on the 0..65535 scale.
int64_t BinLevel(int32_t k) { return int64_t{k} * HistogramDragger::kMaxLevel / (Histogram::kBinCount - 1); }

}  // namespace

Histogram::Histogram()
    : blackDragger_(HistogramDragger::Axis::kHorizontal, true, 0),
      whiteDragger_(HistogramDragger::Axis::kHorizontal, false, HistogramDragger::kMaxLevel),
      midtoneDragger_(HistogramDragger::Axis::kVertical, false, kMidtoneStraight),
      countsBuffer_(std::make_unique<ThreadSafeDoubleBuffer>()),
      lut_(std::make_unique<uint32_t[]>(kLutSize)),
      markedLut_(std::make_unique<uint32_t[]>(kLutSize)),
      bins_(std::make_unique<uint64_t[]>(kBinCount)),
      subCounts_(std::make_unique<uint32_t[]>(kSubHistograms * kBinCount)),
      frameCounts_(std::make_unique<uint64_t[]>(kBinCount)) {
  RebuildTransform();
}

Histogram::~Histogram() = default;

void Histogram::CountFrame(const uint16_t* pixels, int32_t width, int32_t height) {
  std::fill_n(frameCounts_.get(), kBinCount, uint64_t{0});
  const int32_t firstRow = kEdgeRows + 1;
  if (pixels != nullptr && width > 0 && height - kEdgeRows > firstRow) {
    // The counted rows are contiguous in memory: one run of pixels.
    const uint64_t rows = static_cast<uint64_t>(height - kEdgeRows - firstRow);
    const uint64_t columns = static_cast<uint64_t>(width);
    CountPixels(pixels + firstRow * columns, rows * columns);
  }
  std::memcpy(countsBuffer_->GetWriteBuffer(), frameCounts_.get(), ThreadSafeDoubleBuffer::kBufferSize);
  countsBuffer_->Swap();
}

void Histogram::CountPixels(const uint16_t* pixels, uint64_t count) {
  uint32_t* c0 = subCounts_.get();
  uint32_t* c1 = c0 + kBinCount;
  uint32_t* c2 = c1 + kBinCount;
  uint32_t* c3 = c2 + kBinCount;
  while (count > 0) {
    const uint64_t chunk = std::min(count, kPixelsPerFold);
    const uint16_t* p = pixels;
    const uint16_t* end4 = p + (chunk & ~uint64_t{3});
    for (; p != end4; p += 4) {
      ++c0[p[0] >> kBinShift];
      ++c1[p[1] >> kBinShift];
      ++c2[p[2] >> kBinShift];
      ++c3[p[3] >> kBinShift];
    }
    for (const uint16_t* end = pixels + chunk; p != end; ++p) ++c0[*p >> kBinShift];
    FoldSubCounts();
    pixels += chunk;
    count -= chunk;
  }
}

void Histogram::FoldSubCounts() {
  uint32_t* sub = subCounts_.get();
  for (size_t k = 0; k < kBinCount; ++k) {
    uint64_t sum = 0;
    for (size_t s = 0; s < kSubHistograms; ++s) sum += sub[s * kBinCount + k];
    frameCounts_[k] += sum;
  }
  std::fill_n(sub, kSubHistograms * kBinCount, uint32_t{0});
}

void Histogram::FetchCounts() {
  if (countsBuffer_->Fetch() == 0) return;
  std::memcpy(bins_.get(), countsBuffer_->GetReadBuffer(), ThreadSafeDoubleBuffer::kBufferSize);
  maxCount_ = 0;
  totalCount_ = 0;
  for (size_t k = 1; k < kBinCount - 1; ++k) {
    totalCount_ += bins_[k];
    maxCount_ = std::max(maxCount_, bins_[k]);
  }
}

void Histogram::MapFrame(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height, bool bottomUp,
                         bool markOverflow) const {
  if (pixels == nullptr || output == nullptr || width <= 0 || height <= 0) return;
  const size_t columns = static_cast<size_t>(width);
  const int32_t firstMarkedRow = kEdgeRows + 1;
  const int32_t lastMarkedRow = height - kEdgeRows - 1;
  for (int32_t j = 0; j < height; ++j) {
    const int32_t r = bottomUp ? height - 1 - j : j;
    const uint16_t* in = pixels + static_cast<size_t>(r) * columns;
    uint32_t* out = output + static_cast<size_t>(j) * columns;
    const bool marked = markOverflow && r >= firstMarkedRow && r <= lastMarkedRow;
    MapRow(marked ? markedLut_.get() : lut_.get(), in, out, width);
  }
}

void Histogram::MapRow(const uint32_t* lut, const uint16_t* in, uint32_t* out, int32_t width) {
  for (int32_t i = 0; i < width; ++i) out[i] = lut[in[i]];
}

void Histogram::RebuildTransform() {
  const int32_t b = blackDragger_.value;
  const int32_t w = whiteDragger_.value;
  const double m =
      static_cast<double>(midtoneDragger_.value) / static_cast<double>(midtoneDragger_.maxValue) * 0.5 + 0.25;
  const double squareFactor = 2.0 - 4.0 * m;
  const double linearFactor = 4.0 * m - 1.0;
  // Inputs up to black are 0, inputs from white on (and above black) are 255,
  // the curve lies strictly between: three runs instead of a test per input.
  const int64_t curveBegin = std::clamp<int64_t>(int64_t{b} + 1, 0, kLutSize);
  const int64_t curveEnd = std::clamp<int64_t>(w, curveBegin, kLutSize);
  uint32_t* lut = lut_.get();
  std::fill(lut, lut + curveBegin, 0u);
  for (int64_t v = curveBegin; v < curveEnd; ++v) {
    lut[v] = GreyBetween(static_cast<int32_t>(v), b, w, squareFactor, linearFactor) * kGreyStep;
  }
  std::fill(lut + curveEnd, lut + kLutSize, 255 * kGreyStep);

  std::copy(lut, lut + kYellowOverflow, markedLut_.get());
  for (size_t v = kYellowOverflow; v < kLutSize; ++v) {
    markedLut_[v] = lut[v] & (v >= kRedOverflow ? kRedOnly : kRedAndGreen);
  }

  // Each curve point is the grey of the last input of its block of 1024.
  curve_[0] = 0;
  for (size_t k = 1; k < kCurveSize; ++k) curve_[k] = static_cast<int32_t>(lut[1024 * k - 1] & 0xFF);
}

void Histogram::ApplyPercentile(double percent) {
  if (std::isnan(percent)) return;
  percent = std::clamp(percent, 0.0, 100.0);
  int64_t black = 0;
  int64_t white = HistogramDragger::kMaxLevel;
  // A frame too short to be counted says nothing about its levels: the
  // full range shows it as recorded.
  if (std::any_of(bins_.get(), bins_.get() + kBinCount, [](uint64_t count) { return count != 0; })) {
    PercentileLevels(percent, black, white);
  }
  blackDragger_.value = blackDragger_.Clamp(black);
  whiteDragger_.value = whiteDragger_.Clamp(white);
  midtoneDragger_.value = midtoneDragger_.Clamp(kMidtoneStraight);
  RebuildTransform();
}

void Histogram::PercentileLevels(double percent, int64_t& black, int64_t& white) const {
  const uint64_t low = static_cast<uint64_t>((100.0 - percent) * static_cast<double>(totalCount_) / 200.0);
  const uint64_t high = totalCount_ - low;
  // The running sum includes bins 0 and 1023 although totalCount does not, so
  // many saturated pixels pull the white level down below the top bin.
  black = 0;
  white = kBinCount;
  uint64_t sum = 0;
  for (int32_t k = 0; k < kBinCount; ++k) {
    sum += bins_[static_cast<size_t>(k)];
    if (sum <= low) black = BinLevel(k);
    if (sum <= high) white = BinLevel(k);
  }
  if (white > black) return;
  // Both counts were passed in the same bin: a frame of one value, one
  // saturated all over, or a preset of 0 %. The levels must still leave a
  // range between them, or no transform (and no export) can be made of them,
  // so white moves to the next bin level above black, or black below the top
  // one when black is already there.
  if (black < HistogramDragger::kMaxLevel) {
    int32_t next = 0;
    while (BinLevel(next) <= black) ++next;
    white = BinLevel(next);
  } else {
    black = BinLevel(kBinCount - 2);
    white = HistogramDragger::kMaxLevel;
  }
}

void Histogram::SetLevels(int32_t black, int32_t white, int32_t midtone) {
  const auto level = [](int32_t v) { return std::clamp(v, 0, int32_t{HistogramDragger::kMaxLevel}); };
  blackDragger_.value = level(black);
  whiteDragger_.value = level(white);
  midtoneDragger_.value = level(midtone);
  RebuildTransform();
}

void Histogram::SetArea(int32_t width, int32_t height) {
  areaWidth_ = width;
  areaHeight_ = height;
  const Rect area(kAreaLeft, kAreaTop, width, height);
  blackDragger_.area = area;
  whiteDragger_.area = area;
  midtoneDragger_.area = area;
}

int32_t Histogram::OnMouseDown(int32_t x, int32_t y, bool setRange) {
  if (!setRange) {
    if (midtoneDragger_.HitsHandle(x, y)) {
      midtoneDragger_.dragging = true;
      RebuildTransform();
      return 1;
    }
    // Whichever level is dragged stops at the other as it stands now.
    if (blackDragger_.HitsHandle(x, y)) {
      blackDragger_.dragging = true;
      blackDragger_.maxValue = whiteDragger_.value;
      RebuildTransform();
      return 1;
    }
    if (whiteDragger_.HitsHandle(x, y)) {
      whiteDragger_.dragging = true;
      whiteDragger_.minValue = blackDragger_.value;
      RebuildTransform();
      return 1;
    }
  }
  if (!InClickZone(x, y)) return 0;
  if (setRange) {
    whiteDragger_.minValue = blackDragger_.value;
    whiteDragger_.TakeValueAt(x, y);
  } else {
    blackDragger_.maxValue = whiteDragger_.value;
    blackDragger_.TakeValueAt(x, y);
  }
  RebuildTransform();
  return 0;
}

bool Histogram::InClickZone(int32_t x, int32_t y) const {
  // The zone is measured against the area's size, not its right and bottom
  // edges, so it stops 12 columns short of the area's right edge.
  return x >= kAreaLeft && x < areaWidth_ && y >= kAreaTop &&
         int64_t{y} < int64_t{areaHeight_} - kClickZoneBottomMargin;
}

int32_t Histogram::OnMouseMove(int32_t x, int32_t y) {
  bool anyDragging = false;
  bool changed = false;
  for (HistogramDragger* dragger : {&midtoneDragger_, &whiteDragger_, &blackDragger_}) {
    if (!dragger->dragging) continue;
    anyDragging = true;
    changed = dragger->TakeValueAt(x, y) || changed;
  }
  if (changed) RebuildTransform();
  return anyDragging ? 1 : 0;
}

void Histogram::EndDrag() {
  blackDragger_.dragging = false;
  whiteDragger_.dragging = false;
  midtoneDragger_.dragging = false;
  RebuildTransform();
}

std::string Histogram::RangeText() const {
  // Two int32 values and the separator always fit; the short result stays in
  // the string's own storage.
  char text[32];
  std::snprintf(text, sizeof text, "%d - %d", static_cast<int>(BlackLevel()), static_cast<int>(WhiteLevel()));
  return std::string(text);
}

}  // namespace libtavrinbase

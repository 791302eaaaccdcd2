#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Histogram.h"
#include "IHistogramControlCallback.h"
#include "IUiServices.h"
#include "UiPoint.h"

// The histogram of the displayed frame with the display transform drawn over
// it; the pointer sets the black level, the white level and the midtone.
//
// The histogram area is (12, 2, W - 24, H - 14) of a W x H control: 12
// pixels of margin left and right, 2 above and 12 below, where the handles
// of the black and white levels hang. Every press, every move during a drag
// and the release that ends it announce a change of the transform through
// the callback, changed levels or not.
class HistogramUiControl {
 public:
  static constexpr int32_t kOutlinePoints = libtavrinbase::Histogram::kBinCount + 2;
  // Bins 0 and 1023 are not scaled down to the area, so a frame full of
  // black or saturated pixels sends them far above the control; they stop
  // this far up, which looks the same and keeps every painter's coordinates
  // in range.
  static constexpr int32_t kOutlineTopLimit = -(1 << 20);

  // `callback` (not owned) is the host window.
  explicit HistogramUiControl(IHistogramControlCallback* callback);
  HistogramUiControl(const HistogramUiControl&) = delete;
  HistogramUiControl& operator=(const HistogramUiControl&) = delete;
  virtual ~HistogramUiControl();

  // Draws the whole W x H control. Always false.
  bool Paint(IUiServices& services, int32_t width, int32_t height);

  // Left press; `shift` sets the white level instead of the black one.
  void OnMouseDown(int32_t x, int32_t y, bool shift);
  // Left release: ends a handle drag.
  void OnMouseUp();
  // Right press: sets the white level, never starts a drag.
  void OnRightMouseDown(int32_t x, int32_t y);
  // Pointer move, in the host's floating-point coordinates; each becomes
  // an integer by adding 0.5 and truncating toward zero (within the int32
  // range). Acts only during a handle drag.
  void OnMouseMove(double x, double y);

  // Whoever changes the counts or the levels from outside marks the outline
  // for recomputation, invalidates the control and, for the levels,
  // announces the change through the host.
  void MarkDirty() { dirty_ = true; }

  libtavrinbase::Histogram& histogram() { return *histogram_; }
  const libtavrinbase::Histogram& histogram() const { return *histogram_; }
  bool dirty() const { return dirty_; }
  bool dragging() const { return dragging_; }
  const std::array<UiPoint, kOutlinePoints>& outline() const { return *outline_; }

 private:
  void Changed();
  void RecomputeOutline(int32_t width, int32_t bottom);
  void DrawHandle(IUiServices& services, const libtavrinbase::HistogramDragger& dragger);
  void DrawCurve(IUiServices& services, int32_t width, int32_t height);

  IHistogramControlCallback* callback_;
  std::unique_ptr<libtavrinbase::Histogram> histogram_;
  bool dirty_ = false;
  std::unique_ptr<std::array<UiPoint, kOutlinePoints>> outline_;
  bool dragging_ = false;
};

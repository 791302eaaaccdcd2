#pragma once

#include <cstdint>
#include <memory>

#include "IFramePreprocessor.h"

namespace libtavrinbase {
class Histogram;
}

namespace libtavrinfile {

// Renders frames the way the player does, without frame markers: the frame
// is counted into the histogram and mapped through its display transform,
// with the overflow colours when asked. For the command-line export and for
// tests; the player adds its markers on top of the same steps.
class HeadlessFramePreprocessor : public IFramePreprocessor {
 public:
  // Levels are taken within 0..65535; the midtone is straight.
  HeadlessFramePreprocessor(int32_t blackLevel, int32_t whiteLevel, bool markOverflow);
  HeadlessFramePreprocessor(const HeadlessFramePreprocessor&) = delete;
  HeadlessFramePreprocessor& operator=(const HeadlessFramePreprocessor&) = delete;
  ~HeadlessFramePreprocessor() override;

  // Does nothing for a frame without pixels, without output or of a
  // non-positive size.
  void Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height, bool bottomUp) override;

  // The histogram of the frame rendered last, and the levels in use: a
  // caller may apply a percentile to it and render again, as the player does
  // for the first frame of a file.
  libtavrinbase::Histogram& DisplayHistogram() { return *histogram_; }
  bool MarkOverflow() const { return markOverflow_; }
  void SetMarkOverflow(bool markOverflow) { markOverflow_ = markOverflow; }

 private:
  std::unique_ptr<libtavrinbase::Histogram> histogram_;
  bool markOverflow_;
};

}  // namespace libtavrinfile

/*
 * Renders a frame for display without markers. The constructor sets the histogram's levels once,
 * and each Preprocess call counts the frame, fetches the counts and maps the pixels into `output`,
 * in that order, using the overflow flag in force at that moment.
 */
#include "HeadlessFramePreprocessor.h"

#include "Histogram.h"

namespace libtavrinfile {

namespace {

constexpr int32_t kStraightMidtone = 32767;

}  // namespace

HeadlessFramePreprocessor::HeadlessFramePreprocessor(int32_t blackLevel, int32_t whiteLevel, bool markOverflow)
    : histogram_(std::make_unique<libtavrinbase::Histogram>()), markOverflow_(markOverflow) {
  histogram_->SetLevels(blackLevel, whiteLevel, kStraightMidtone);
}

HeadlessFramePreprocessor::~HeadlessFramePreprocessor() = default;

void HeadlessFramePreprocessor::Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height,
                                           bool bottomUp) {
  // A null buffer or a non-positive size returns before any histogram call, so the histogram is
  // left as it was.
  if (pixels == nullptr || output == nullptr || width <= 0 || height <= 0) return;
  histogram_->CountFrame(pixels, width, height);
  histogram_->FetchCounts();
  histogram_->MapFrame(pixels, output, width, height, bottomUp, markOverflow_);
}

}  // namespace libtavrinfile

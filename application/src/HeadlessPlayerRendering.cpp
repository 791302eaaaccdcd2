#include "HeadlessPlayerRendering.h"

#include <vector>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "COrbicastDoc.h"
#include "HeadlessFramePreprocessor.h"
#include "Histogram.h"

namespace {
constexpr int32_t kMaxLevel = 65535;
}

HeadlessPlayerRendering::HeadlessPlayerRendering(const COrbicastDoc& document)
    : document_(document),
      preprocessor_(std::make_unique<libtavrinfile::HeadlessFramePreprocessor>(0, kMaxLevel, false)) {}

HeadlessPlayerRendering::~HeadlessPlayerRendering() = default;

libtavrinfile::IFramePreprocessor& HeadlessPlayerRendering::FramePreprocessor() {
  FollowDocument();
  return *preprocessor_;
}

int32_t HeadlessPlayerRendering::BlackLevel() {
  FollowDocument();
  return preprocessor_->DisplayHistogram().BlackLevel();
}

int32_t HeadlessPlayerRendering::WhiteLevel() {
  FollowDocument();
  return preprocessor_->DisplayHistogram().WhiteLevel();
}

void HeadlessPlayerRendering::FollowDocument() {
  const AdvFrame* frame = document_.currentFrame();
  if (frame == nullptr || document_.pathName() == levelsSetFor_) return;
  const AdvFile& file = document_.advFile();
  const size_t pixels = size_t{file.width()} * file.height();
  if (pixels == 0 || frame->pixels.size() < pixels) return;
  // The percentile needs the frame's counts, which rendering it collects.
  std::vector<uint32_t> scratch(pixels);
  preprocessor_->Preprocess(frame->pixels.data(), scratch.data(), static_cast<int32_t>(file.width()),
                            static_cast<int32_t>(file.height()), true);
  // A frame too small to leave counted rows keeps the full range; a preset
  // on no counts would put both levels at the top.
  if (preprocessor_->DisplayHistogram().TotalCount() > 0) {
    preprocessor_->DisplayHistogram().ApplyPercentile(kNewFilePercentile);
  }
  levelsSetFor_ = document_.pathName();
}

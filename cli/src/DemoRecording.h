#pragma once

#include <cstdint>
#include <vector>

#include "AdvFileSpec.h"
#include "StarField.h"

// The demo recording a newcomer sees first: 200 frames of a drifting star
// field, 640 x 480, Lagarith16-compressed, timed at 25 frames per second with
// a 40 ms exposure, with an occultation of one star, the status values, image tags and system metadata a
// GPS-timed video camera writes. The same bytes on every run.
class DemoRecording {
 public:
  static constexpr int32_t kFrameCount = 200;
  static constexpr int32_t kWidth = 640;
  static constexpr int32_t kHeight = 480;
  static constexpr int64_t kFrameIntervalNs = 40'000'000;  // 25 frames per second
  static constexpr uint32_t kExposureNs = 40'000'000;
  static constexpr uint64_t kSeed = 0x7A7219'2026'0314ull;

  // Start of the first exposure, 2026-03-14 21:37:05.120 UTC, in nanoseconds
  // since 2010-01-01 00:00:00 UTC.
  static int64_t FirstStartTimestamp();
  // Centre of the star that the recording's occultation hides (frames
  // StarField::kOccultationFirstFrame to kOccultationLastFrame), in frame 0.
  static StarField::Position OccultedStarInFirstFrame();

  // The whole file for the builder, with every frame rendered and compressed.
  // Empty frames when the codec could not be set up.
  static libtavrinfile::AdvFileSpec Describe();

 private:
  static void DescribeHeader(libtavrinfile::AdvFileSpec& description);
  static std::vector<libtavrinfile::AdvStatusTagSpec> StatusTags();
  static std::vector<libtavrinfile::AdvStatusValueSpec> StatusValues(int32_t frameNumber, int64_t startTimestamp);
};

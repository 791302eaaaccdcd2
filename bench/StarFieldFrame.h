#pragma once

#include <cstdint>
#include <vector>

namespace tavrinbench {

// A synthetic 16-bit astronomical frame, row-major from the top: a sky
// background around 1800-2400 ADU with a gentle gradient and Gaussian noise of
// about 30 ADU, and 300 stars with Gaussian profiles (a handful of them
// saturated at 65535). Deterministic: the same arguments always give the same
// frame. The stars keep their places from frame to frame of one size; the
// noise differs with frameIndex.
std::vector<uint16_t> MakeStarFieldFrame(int32_t width, int32_t height, uint32_t frameIndex);

}  // namespace tavrinbench

#include "FrameSweep.h"

#include <algorithm>

#include "AdvInvariants.h"

bool FrameSweep::Decodable(const AdvFile& file) {
  return uint64_t{file.width()} * file.height() <= kMaxImagePixels;
}

void FrameSweep::Run(AdvFile& file, FileAccess& access, const FrameVisitor& visit) {
  const auto indexSize = static_cast<int32_t>(file.mainIndex().size());
  for (int32_t outside : {-1, indexSize}) {
    AdvInvariants::CheckFrame(file, outside, file.ReadFrame(access, outside));
  }
  if (!Decodable(file)) return;
  // Every frame costs at least one pixel's worth, so an empty image still
  // bounds the number of reads.
  const uint64_t costPerFrame = std::max<uint64_t>(uint64_t{file.width()} * file.height(), 1);
  uint64_t spent = 0;
  for (int32_t i = 0; i < indexSize && spent + costPerFrame <= kPixelBudget; ++i, spent += costPerFrame) {
    const AdvResult result = file.ReadFrame(access, i);
    AdvInvariants::CheckFrame(file, i, result);
    if (visit) visit(i, result, *file.currentFrame());
  }
}

#include "FrameSweep.h"

#include <algorithm>

#include "AdvInvariants.h"

bool FrameSweep::Decodable(const AdvFile& file, const Budget& budget) {
  return uint64_t{file.width()} * file.height() <= budget.maxImagePixels;
}

void FrameSweep::Run(AdvFile& file, FileAccess& access, const FrameVisitor& visit, const Budget& budget) {
  const auto indexSize = static_cast<int32_t>(file.mainIndex().size());
  for (int32_t outside : {-1, indexSize}) {
    AdvInvariants::CheckFrame(file, outside, file.ReadFrame(access, outside));
  }
  if (!Decodable(file, budget)) return;
  // Every frame costs at least one pixel's worth, so an empty image still
  // bounds the number of reads.
  const uint64_t costPerFrame = std::max<uint64_t>(uint64_t{file.width()} * file.height(), 1);
  uint64_t spent = 0;
  for (int32_t i = 0; i < indexSize && spent + costPerFrame <= budget.pixelsPerInput; ++i, spent += costPerFrame) {
    const AdvResult result = file.ReadFrame(access, i);
    AdvInvariants::CheckFrame(file, i, result);
    if (visit) visit(i, result, *file.currentFrame());
  }
}

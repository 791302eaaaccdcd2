/*
 * Run reads the two indexes just outside the main index first, whatever the image size, then, only
 * for images within maxImagePixels, reads indexed frames in order while the pixel budget lasts,
 * checking each with AdvInvariants and handing it to the visitor. The budget left over goes to
 * CheckPairs, which compares ReadFramePair against two single reads. The file's current frame is
 * the state shared between calls: ReadFrame sets it, the visitor reads it and TakeCurrentFrame
 * moves it out.
 */
#include "FrameSweep.h"

#include <algorithm>
#include <array>
#include <memory>

#include "AdvInvariants.h"
#include "FuzzCheck.h"

bool FrameSweep::Decodable(const AdvFile& file, const Budget& budget) {
  // Widening to 64 bits before multiplying keeps a huge width times height from wrapping below the
  // limit.
  return uint64_t{file.width()} * file.height() <= budget.maxImagePixels;
}

void FrameSweep::Run(AdvFile& file, FileAccess& access, const FrameVisitor& visit, const Budget& budget) {
  const auto indexSize = static_cast<int32_t>(file.mainIndex().size());
  // Both indexes lie outside the index, so these reads check the failure path and decode nothing.
  for (int32_t outside : {-1, indexSize}) {
    AdvInvariants::CheckFrame(file, outside, file.ReadFrame(access, outside));
  }
  if (!Decodable(file, budget)) return;
  // Every frame costs at least one pixel's worth, so an empty image still
  // bounds the number of reads.
  const uint64_t costPerFrame = std::max<uint64_t>(uint64_t{file.width()} * file.height(), 1);
  uint64_t spent = 0;
  // For example, 64 by 64 frames cost 4096 each, so the default 1 << 24 budget allows 4096 reads.
  for (int32_t i = 0; i < indexSize && spent + costPerFrame <= budget.pixelsPerInput; ++i, spent += costPerFrame) {
    const AdvResult result = file.ReadFrame(access, i);
    AdvInvariants::CheckFrame(file, i, result);
    if (visit) visit(i, result, *file.currentFrame());
  }
  // The loop condition keeps spent at or below pixelsPerInput, so this subtraction never wraps.
  CheckPairs(file, access, budget.pixelsPerInput - spent);
}

void FrameSweep::CheckPairs(AdvFile& file, FileAccess& access, uint64_t pixels) {
  const auto indexSize = static_cast<int32_t>(file.mainIndex().size());
  // A pair costs four frames: two single reads and the pair read.
  const uint64_t costPerPair = 4 * std::max<uint64_t>(uint64_t{file.width()} * file.height(), 1);
  std::array<std::unique_ptr<AdvFrame>, 2> pair;
  std::array<std::unique_ptr<AdvFrame>, 2> singles;
  std::array<AdvResult, 2> singleResults;
  // Each frame with its successor, and the last with the first.
  for (int32_t i = 0; i < indexSize && costPerPair <= pixels; ++i, pixels -= costPerPair) {
    // The loop runs only when indexSize > 0, so the modulo is safe; a single frame is paired with
    // itself.
    const std::array<int32_t, 2> indexes = {i, (i + 1) % indexSize};
    for (size_t k = 0; k < 2; ++k) {
      singleResults[k] = file.ReadFrame(access, indexes[k]);
      // Moving the frame out keeps both single reads for comparison with the pair.
      singles[k] = file.TakeCurrentFrame();
    }
    const std::array<AdvResult, 2> results = file.ReadFramePair(access, indexes, pair);
    for (size_t k = 0; k < 2; ++k) {
      FuzzCheck(results[k].code() == singleResults[k].code(), "a frame read in a pair has its single read's code");
      // Checked before the dereferences below.
      FuzzCheck(pair[k] != nullptr && singles[k] != nullptr, "a pair read leaves both frames");
      FuzzCheck(pair[k]->pixels == singles[k]->pixels, "a frame read in a pair has its single read's image");
      FuzzCheck(pair[k]->midTimestamp == singles[k]->midTimestamp &&
                    pair[k]->statusEntries.size() == singles[k]->statusEntries.size(),
                "a frame read in a pair has its single read's fields");
    }
  }
}

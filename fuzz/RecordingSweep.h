#pragma once

// What the SER and FITS readers guarantee for any input that opens: sizes
// within their limits, every frame within the file readable, the same
// pixels through a reopened reader, no time where the reader has none, and
// no frame past the end.

#include <cstdint>
#include <string>

#include "AdvFrame.h"
#include "FuzzCheck.h"

template <typename Reader>
void SweepRecording(Reader& reader, int64_t fileSize, int64_t maxPixels) {
  const int64_t pixels = int64_t{reader.Width()} * reader.Height();
  FuzzCheck(pixels >= 1 && pixels <= maxPixels, "the frame size lies within the limit");
  FuzzCheck(reader.BitDepth() == 8 || reader.BitDepth() == 16, "the bit depth is 8 or 16");
  FuzzCheck(reader.FrameCount() >= 1, "a reader that opens has a frame");
  // Every frame is stored in the file, so frames times their size fit in it.
  FuzzCheck(int64_t{reader.FrameCount()} * pixels * (reader.BitDepth() / 8) <= fileSize,
            "the frames fit in the file");
  std::string error;
  auto other = reader.Reopen(error);
  FuzzCheck(other != nullptr, "a reader reopens");
  AdvFrame frame;
  AdvFrame again;
  for (uint32_t index = 0; index < reader.FrameCount(); ++index) {
    // A series file that differs from the first may fail; the bytes of one
    // input are one file, so every frame must read.
    FuzzCheck(reader.ReadFrame(index, frame, error), "every frame reads");
    FuzzCheck(frame.pixels.size() == static_cast<size_t>(pixels), "the frame has width x height pixels");
    FuzzCheck(frame.frameIndex == static_cast<int32_t>(index), "the frame carries its index");
    if (!reader.HasFrameTimes()) FuzzCheck(frame.startTimestamp == 0 && frame.exposure == 0, "no invented time");
    if (index == 0 || index + 1 == reader.FrameCount()) {
      FuzzCheck(other->ReadFrame(index, again, error), "the reopened reader reads the frame");
      FuzzCheck(again.pixels == frame.pixels && again.startTimestamp == frame.startTimestamp,
                "the reopened reader reads the same frame");
    }
  }
  FuzzCheck(!reader.ReadFrame(reader.FrameCount(), frame, error) && !error.empty(),
            "the frame past the end fails in words");
}

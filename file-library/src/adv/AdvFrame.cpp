/*
 * Turns a frame's status values into display text and moves one frame's values into another
 * without copying its buffers.
 */
#include "AdvFrame.h"

#include <cstdio>

namespace {

std::string FixedNotation(double value) {
  // Measures the text first with a null buffer, then allocates one byte more for the terminator
  // snprintf writes and trims it afterwards; a zero or negative length gives an empty string.
  const int length = std::snprintf(nullptr, 0, "%f", value);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", value);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

std::string AdvFrame::StatusValueText(int tagIndex) const {
  // The first entry with a matching tag index decides the text; any later duplicates are never
  // looked at.
  for (const AdvStatusEntry& entry : statusEntries) {
    if (entry.tagIndex != tagIndex) continue;
    switch (entry.type) {
      case 0:
      case 1:
      case 2:
      case 3: return std::to_string(entry.integerValue);
      case 4: return FixedNotation(static_cast<double>(entry.realValue));
      case 5: return entry.text;
      default: return "???";
    }
  }
  return "?5?";
}

void AdvFrame::TakeValuesOf(AdvFrame& other) {
  frameIndex = other.frameIndex;
  streamId = other.streamId;
  startTimestamp = other.startTimestamp;
  secondTimestamp = other.secondTimestamp;
  dataLength = other.dataLength;
  layoutNumber = other.layoutNumber;
  frameByte = other.frameByte;
  frameValue = other.frameValue;
  midTimestamp = other.midTimestamp;
  exposure = other.exposure;
  pixels.swap(other.pixels);
  statusEntries.swap(other.statusEntries);
}

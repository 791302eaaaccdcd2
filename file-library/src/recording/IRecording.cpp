/*
 * Gives IRecording its shared helpers: a pair read done as two plain ReadFrame calls, a result
 * code for readers that only answer yes or no, and a header lookup that returns the first matching
 * entry.
 */
#include "IRecording.h"

namespace libtavrinfile {

std::array<AdvResult, 2> IRecording::ReadFramePair(std::array<uint32_t, 2> indexes,
                                                   std::array<std::unique_ptr<AdvFrame>, 2>& frames,
                                                   std::array<std::string, 2>& reasons) {
  std::array<AdvResult, 2> results;
  for (size_t i = 0; i < 2; ++i) {
    // An empty slot gets a new frame so that ReadFrame always has a frame to fill.
    if (!frames[i]) frames[i] = std::make_unique<AdvFrame>();
    results[i] = ReadFrame(indexes[i], *frames[i], reasons[i]);
  }
  return results;
}

AdvResult IRecording::ReadOutcome(bool read, uint32_t index) const {
  if (read) return AdvResult();
  return index >= FrameCount() ? AdvResult::kFrameIndexOutOfRange : AdvResult::kInvalidFrameData;
}

std::string IRecording::HeaderValue(const HeaderEntries& header, const std::string& key) {
  for (const auto& [name, text] : header) {
    if (name == key) return text;
  }
  return {};
}

}  // namespace libtavrinfile

#include "AdvScanReference.h"

namespace {

constexpr uint8_t kMagic[4] = {0xFF, 0x22, 0x01, 0xEE};
constexpr int64_t kFieldsAfterMagic = 9;
constexpr int64_t kJumpLead = 20;

}  // namespace

std::vector<AdvIndexEntry> AdvScanReference::Scan(const uint8_t* data, size_t size, int64_t start, bool fast) {
  std::vector<AdvIndexEntry> entries;
  const auto end = static_cast<int64_t>(size);
  if (start < 0 || start > end) return entries;
  int64_t firstPosition = 0;
  int64_t stride = 0;
  int64_t firstTimestamp = 0;
  int state = 0;
  int64_t pos = start;
  while (pos < end) {
    // A byte that breaks the sequence is dropped, not retried as a start.
    state = data[pos++] == kMagic[state] ? state + 1 : 0;
    if (state < 4) continue;
    state = 0;
    const int64_t p = pos;
    if (end - p < kFieldsAfterMagic) break;
    if (entries.empty()) {
      firstPosition = p;
    } else if (entries.size() == 1) {
      stride = p - firstPosition;
    }
    if (!entries.empty()) entries.back().byteCount = static_cast<uint32_t>(p - entries.back().frameOffset - 8);
    uint64_t timestamp = 0;
    for (int i = 8; i >= 1; --i) timestamp = (timestamp << 8) | data[p + i];
    if (entries.empty()) firstTimestamp = static_cast<int64_t>(timestamp);
    const uint64_t sinceFirst = timestamp - static_cast<uint64_t>(firstTimestamp);
    entries.push_back({static_cast<int64_t>(sinceFirst / 100), p - 4, 0, 0});
    pos = p + kFieldsAfterMagic;
    if (fast && stride != 0) {
      const int64_t target = p + stride - kJumpLead;
      if (target > p - 4) {
        if (target > end) break;
        pos = target;
      }
    }
  }
  if (!entries.empty()) entries.back().byteCount = static_cast<uint32_t>(end - entries.back().frameOffset);
  return entries;
}

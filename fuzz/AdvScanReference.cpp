/*
 * Locates and measures frame records in a raw byte buffer with a four-byte magic matcher that
 * drops back to state 0 on any mismatch. Scan adds an index entry at each magic and sizes it up to
 * the next magic or the buffer end, jumping over pixel data in fast mode via TrustedPixelEnd.
 * RecordIsCutShort separates records truncated by the buffer end from damaged ones.
 */
#include "AdvScanReference.h"

namespace {

constexpr uint8_t kMagic[4] = {0xFF, 0x22, 0x01, 0xEE};
// Stream id byte plus 8-byte timestamp; Scan stops if these do not fit after a magic.
constexpr int64_t kFieldsAfterMagic = 9;
// Magic, stream id, two timestamps, data length.
constexpr int64_t kHeadToDataLength = 21;
// Magic through frame byte; the pixel data follows.
constexpr int64_t kRecordHead = 27;
// Frame value, mid-exposure timestamp, exposure, status entry count.
constexpr int64_t kRecordTrailer = 17;

// Reads size bytes little-endian, starting from the last byte: bytes 01 02 give 0x0201.
uint64_t Load(const uint8_t* p, int size) {
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int StatusValueBytes(uint8_t type) {
  switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 4;
    default: return 0;  // strings are measured by their length; types above 5 hold nothing
  }
}

}  // namespace

int64_t AdvScanReference::TrustedPixelEnd(const uint8_t* data, size_t size, int64_t offset,
                                          uint32_t largestDataLength) {
  const auto end = static_cast<int64_t>(size);
  // The data length field starts at offset+21 and ends at offset+25, and pixel data ends
  // dataLength bytes later, e.g. 125 for offset 0 and length 100. Returns -1 when the field is
  // past the buffer or the length is below 2, above largestDataLength, or runs past the end.
  if (offset + 4 + kHeadToDataLength > end) return -1;
  const auto dataLength = static_cast<uint32_t>(Load(data + offset + 4 + kHeadToDataLength - 4, 4));
  const int64_t pixelEnd = offset + 4 + kHeadToDataLength + dataLength;
  if (dataLength < 2 || dataLength > largestDataLength || pixelEnd > end) return -1;
  return pixelEnd;
}

bool AdvScanReference::EndsInsideMagic(const uint8_t* data, int64_t from, int64_t to) {
  int state = 0;
  // The modulo returns to state 0 after a full magic, so only a partial match at the end of the
  // range yields true.
  for (int64_t pos = from; pos < to; ++pos) state = data[pos] == kMagic[state] ? (state + 1) % 4 : 0;
  return state != 0;
}

std::vector<AdvIndexEntry> AdvScanReference::Scan(const uint8_t* data, size_t size, int64_t start, bool fast,
                                                  uint32_t largestDataLength) {
  std::vector<AdvIndexEntry> entries;
  const auto end = static_cast<int64_t>(size);
  if (start < 0 || start > end) return entries;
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
    // Closes the previous entry: its byte count runs to the start of this magic, e.g. 50 for
    // magics at 0 and 50.
    if (!entries.empty()) entries.back().byteCount = static_cast<uint32_t>(p - 4 - entries.back().frameOffset);
    const uint64_t timestamp = Load(data + p + 1, 8);
    if (entries.empty()) firstTimestamp = static_cast<int64_t>(timestamp);
    // Unsigned difference from the first entry's timestamp, stored divided by 100.
    const uint64_t sinceFirst = timestamp - static_cast<uint64_t>(firstTimestamp);
    entries.push_back({static_cast<int64_t>(sinceFirst / 100), p - 4, 0, 0});
    pos = p + kFieldsAfterMagic;
    if (fast) {
      const int64_t pixelEnd = TrustedPixelEnd(data, size, p - 4, largestDataLength);
      // Skipping trusted pixel data keeps magic-like bytes inside it from starting false entries.
      if (pixelEnd >= 0) pos = pixelEnd;
    }
  }
  if (!entries.empty()) entries.back().byteCount = static_cast<uint32_t>(end - entries.back().frameOffset);
  return entries;
}

bool AdvScanReference::RecordIsCutShort(const uint8_t* data, size_t size, int64_t offset,
                                        const std::vector<AdvStatusTag>& statusTags) {
  const auto end = static_cast<int64_t>(size);
  if (offset + kRecordHead > end) return true;
  const int64_t dataLength = static_cast<int64_t>(Load(data + offset + kHeadToDataLength, 4));
  if (dataLength < 2) return false;  // damaged, not cut
  // Lands at offset+25+dataLength, the same place TrustedPixelEnd returns, since the two bytes
  // after the length field count in dataLength.
  int64_t pos = offset + kRecordHead + dataLength - 2;
  if (pos + kRecordTrailer > end) return true;
  // The trailer's last byte holds the status entry count.
  const uint8_t count = data[pos + kRecordTrailer - 1];
  pos += kRecordTrailer;
  for (int i = 0; i < count; ++i) {
    if (pos + 1 > end) return true;
    const uint8_t tagIndex = data[pos++];
    if (tagIndex >= statusTags.size()) return false;  // damaged, not cut
    const uint8_t type = statusTags[tagIndex].type;
    int64_t valueBytes = StatusValueBytes(type);
    if (type == 5) {
      if (pos + 2 > end) return true;
      // Text values carry a 2-byte length prefix before their bytes.
      valueBytes = 2 + static_cast<int64_t>(Load(data + pos, 2));
    }
    if (pos + valueBytes > end) return true;
    pos += valueBytes;
  }
  return false;
}

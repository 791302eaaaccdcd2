#include "AdvWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "FileAccess.h"
#include "Log.h"
#include "lag1_compressor.h"

namespace {

using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagList;

constexpr uint32_t kFileMagic = 0x46545346;
constexpr uint32_t kFrameMagic = 0xEE0122FF;
constexpr const char* kCompressionKey = "SECTION-DATA-COMPRESSION";
// The layout number's place in a frame record: after the magic, stream id,
// two timestamps and the data length.
constexpr size_t kLayoutNumberOffset = 4 + 1 + 8 + 8 + 4;
constexpr size_t kMaxLayouts = 255;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void WriteStatusEntry(FileAccess& target, const AdvStatusEntry& entry) {
  target.WriteUInt8(entry.tagIndex);
  switch (entry.type) {
    case 0: target.WriteUInt8(static_cast<uint8_t>(entry.integerValue)); break;
    case 1: target.WriteUInt16(static_cast<uint16_t>(entry.integerValue)); break;
    case 2: target.WriteUInt32(static_cast<uint32_t>(entry.integerValue)); break;
    case 3: target.WriteInt64(entry.integerValue); break;
    case 4: target.WriteFloat32(entry.realValue); break;
    case 5: target.WriteString(entry.text); break;
    default: libtavrinbase::Log("W fse->statusType out of range"); break;
  }
}

// Length of the frame record at `offset` in `source`, measured from its
// fields, or -1 when it is not a complete, readable record.
int64_t FrameRecordLength(FileAccess& source, int64_t offset, const std::vector<AdvStatusTag>& tags) {
  source.clearFailed();
  if (offset < 0 || !source.Seek(offset) || source.ReadUInt32() != kFrameMagic) return -1;
  source.Skip(1 + 8 + 8);
  const uint32_t dataLength = source.ReadUInt32();
  if (source.failed() || dataLength < 2 || !source.Skip(dataLength)) return -1;
  source.Skip(4 + 8 + 4);
  const uint8_t entries = source.ReadUInt8();
  for (int i = 0; i < entries && !source.failed(); ++i) {
    const uint8_t tagIndex = source.ReadUInt8();
    if (tagIndex >= tags.size()) return -1;
    static constexpr int64_t kSizes[5] = {1, 2, 4, 8, 4};
    const uint8_t type = tags[tagIndex].type;
    if (type < 5) {
      source.Skip(kSizes[type]);
    } else if (type == 5) {
      source.Skip(source.ReadUInt16());
    }
  }
  if (source.failed()) return -1;
  return source.Tell() - offset;
}

// The layout number of the frame record at `offset`, or -1 when no record
// begins there.
int32_t RecordLayoutNumber(FileAccess& source, int64_t offset) {
  source.clearFailed();
  if (offset < 0 || !source.Seek(offset) || source.ReadUInt32() != kFrameMagic) return -1;
  source.Skip(kLayoutNumberOffset - 4);
  const uint8_t number = source.ReadUInt8();
  return source.failed() ? -1 : number;
}

}  // namespace

AdvWriter::AdvWriter(const AdvFile& source, bool compress)
    : source_(source), compress_(compress), mainIndex_(source.mainIndex()), written_(mainIndex_.size(), false) {}

AdvWriter::~AdvWriter() = default;

void AdvWriter::SelectRange(uint32_t first, uint32_t last) {
  for (size_t i = 0; i < mainIndex_.size(); ++i) mainIndex_[i].selected = (i >= first && i <= last) ? 1u : 0u;
}

uint8_t AdvWriter::WrittenDataBits(const AdvLayout& layout, bool compress) {
  if (layout.dataBits == 8) return 16;
  // Lagarith16 payloads marked as 12-bit cannot be read back.
  if (compress && layout.dataBits == 12) return 16;
  return layout.dataBits;
}

AdvResult AdvWriter::WriteHeader(FileAccess& target) {
  target.WriteUInt32(kFileMagic);
  target.WriteUInt8(source_.version);
  target.WriteUInt32(source_.rsvd1);
  indexOffsetField_ = target.Tell();
  target.WriteInt64(0);
  metadataOffsetField_ = target.Tell();
  target.WriteInt64(0);
  trailingOffsetField_ = target.Tell();
  target.WriteInt64(0);

  target.WriteUInt8(2);
  const AdvStream* streams[2] = {&source_.mainStream, &source_.calibrationStream};
  const char* names[2] = {"MAIN", "CALIBRATION"};
  int64_t* countFields[2] = {&mainCountField_, &calibrationCountField_};
  for (int i = 0; i < 2; ++i) {
    target.WriteString(names[i]);
    *countFields[i] = target.Tell();
    target.WriteUInt32(0);
    target.WriteInt64(streams[i]->value1);
    target.WriteUInt32(streams[i]->value2);
    target.WriteInt64(0);
  }

  target.WriteUInt8(2);
  target.WriteString("IMAGE");
  imageOffsetField_ = target.Tell();
  target.WriteInt64(0);
  target.WriteString("STATUS");
  statusOffsetField_ = target.Tell();
  target.WriteInt64(0);

  target.PatchInt64(imageOffsetField_, target.Tell());
  target.WriteUInt8(source_.imageSectionVersion);
  target.WriteUInt32(source_.width());
  target.WriteUInt32(source_.height());
  target.WriteUInt8(source_.bitsPerPixel);
  PlanCalibrationLayouts();
  target.WriteUInt8(static_cast<uint8_t>(source_.layouts().size() + keptLayouts_.size()));
  for (const AdvLayout& layout : source_.layouts()) WriteLayout(target, layout);
  for (const size_t kept : keptLayouts_) WriteLayoutAsRead(target, source_.layouts()[kept]);
  encoder_.reset();
  if (compress_) {
    // The encoder's state grows with the image: a damaged header's size is
    // refused before it is allocated, as the reader refuses such frames.
    if (!source_.FrameSizeProblem().empty()) return AdvResult::kOutOfMemory;
    encoder_ = libtavrinfile::Lag1Compressor::Create(static_cast<int32_t>(source_.width()),
                                                     static_cast<int32_t>(source_.height()));
    if (!encoder_) return AdvResult::kOutOfMemory;
  }

  // Tags go back entry by entry as they were read, repeated keys included.
  const AdvTagList& imageTags = source_.imageTags();
  target.WriteUInt8(static_cast<uint8_t>(imageTags.size()));
  for (const AdvTag& tag : imageTags) {
    target.WriteString(tag.key);
    target.WriteString(tag.value);
  }

  target.PatchInt64(statusOffsetField_, target.Tell());
  target.WriteUInt8(source_.statusSectionVersion);
  target.WriteInt64(source_.statusSectionValue);
  target.WriteUInt8(static_cast<uint8_t>(source_.statusTags().size()));
  for (const AdvStatusTag& tag : source_.statusTags()) {
    target.WriteString(tag.name);
    target.WriteUInt8(tag.type);
  }

  target.PatchInt64(metadataOffsetField_, target.Tell());
  const AdvTagList& metadata = source_.systemMetadata();
  target.WriteUInt32(static_cast<uint32_t>(metadata.size()));
  for (const AdvTag& tag : metadata) {
    target.WriteString(tag.key);
    target.WriteString(tag.value);
  }
  return target.writeFailed() ? AdvResult(AdvResult::kWriteError) : AdvResult();
}

void AdvWriter::WriteLayout(FileAccess& target, const AdvLayout& layout) {
  // Every frame is written as the full W x H 16-bit image, so a layout is
  // written without its region tags and with the sample width the frames
  // actually have.
  target.WriteUInt8(layout.id);
  target.WriteUInt8(layout.layoutByte);
  target.WriteUInt8(WrittenDataBits(layout, compress_));
  const int64_t countField = target.Tell();
  target.WriteUInt8(0);

  // The tag count is one byte and the compression tag must be among the
  // tags, so at most 254 others are carried; a 256th tag would wrap the
  // count and leave the rest of the copy unreadable.
  constexpr uint32_t kMaxCarriedTags = 254;
  uint32_t count = 0;
  for (const AdvTag& tag : layout.tags) {
    if (StartsWith(tag.key, "ROI-") || tag.key == kCompressionKey) continue;
    if (count == kMaxCarriedTags) break;
    target.WriteString(tag.key);
    target.WriteString(tag.value);
    ++count;
  }
  target.WriteString(kCompressionKey);
  target.WriteString(compress_ ? "LAGARITH16" : "UNCOMPRESSED");
  ++count;
  target.PatchUInt8(countField, static_cast<uint8_t>(count));
}

void AdvWriter::WriteLayoutAsRead(FileAccess& target, const AdvLayout& layout) {
  target.WriteUInt8(layout.id);
  target.WriteUInt8(layout.layoutByte);
  target.WriteUInt8(layout.dataBits);
  // Read from a one-byte count, so at most 255 tags.
  target.WriteUInt8(static_cast<uint8_t>(layout.tags.size()));
  for (const AdvTag& tag : layout.tags) {
    target.WriteString(tag.key);
    target.WriteString(tag.value);
  }
}

bool AdvWriter::WrittenAlike(const AdvLayout& layout) const {
  if (layout.quickLz || layout.lagarith16 != compress_) return false;
  if (WrittenDataBits(layout, compress_) != layout.dataBits) return false;
  // The written layout has the one full-image region.
  if (layout.regions.size() != 1) return false;
  const AdvRegion& region = layout.regions.front();
  return region.top == 0 && region.left == 0 && region.width >= 0 && region.height >= 0 &&
         static_cast<uint32_t>(region.width) == source_.width() &&
         static_cast<uint32_t>(region.height) == source_.height();
}

void AdvWriter::PlanCalibrationLayouts() {
  const std::vector<AdvLayout>& layouts = source_.layouts();
  calibrationLayoutNumbers_.assign(layouts.size() + 1, 0);
  keptLayouts_.clear();
  std::vector<bool> named(layouts.size() + 1, false);
  FileAccess* source = source_.source();
  if (source != nullptr && source->isOpen()) {
    for (const AdvIndexEntry& entry : source_.calibrationIndex()) {
      const int32_t number = RecordLayoutNumber(*source, entry.frameOffset);
      if (number >= 1 && static_cast<size_t>(number) <= layouts.size()) named[static_cast<size_t>(number)] = true;
    }
    source->clearFailed();
  }
  for (size_t number = 1; number <= layouts.size(); ++number) {
    if (WrittenAlike(layouts[number - 1])) {
      calibrationLayoutNumbers_[number] = static_cast<uint8_t>(number);
    } else if (named[number] && layouts.size() + keptLayouts_.size() < kMaxLayouts) {
      keptLayouts_.push_back(number - 1);
      calibrationLayoutNumbers_[number] = static_cast<uint8_t>(layouts.size() + keptLayouts_.size());
    }
  }
}

AdvResult AdvWriter::WriteFrame(FileAccess& target, const AdvFrame& frame) {
  const size_t pixelCount = size_t{source_.width()} * source_.height();
  if (frame.frameIndex < 0 || static_cast<size_t>(frame.frameIndex) >= mainIndex_.size()) {
    return AdvResult::kFrameIndexOutOfRange;
  }
  if (frame.pixels.size() != pixelCount) return AdvResult::kInvalidFrameData;

  const auto slot = static_cast<size_t>(frame.frameIndex);
  const int64_t recordStart = target.Tell();
  mainIndex_[slot].frameOffset = recordStart;
  written_[slot] = true;
  uint8_t layoutNumber = frame.layoutNumber;
  if (otherFormat_) {
    layoutNumber = 1;
    if (!anyFrameWritten_) firstStartTimestamp_ = frame.startTimestamp;
    // 100 ns units; a start before the first frame's (times out of order)
    // counts as the first frame's.
    int64_t elapsed = 0;
    if (!__builtin_sub_overflow(frame.startTimestamp, firstStartTimestamp_, &elapsed)) {
      mainIndex_[slot].elapsed = std::max<int64_t>(elapsed, 0) / 100;
    }
  }
  anyFrameWritten_ = true;
  target.WriteUInt32(kFrameMagic);
  target.WriteUInt8(frame.streamId);
  target.WriteInt64(frame.startTimestamp);
  target.WriteInt64(frame.secondTimestamp);

  if (encoder_) {
    const std::span<const uint8_t> payload = encoder_->EncodeFrame(frame.pixels.data());
    target.WriteUInt32(static_cast<uint32_t>(payload.size() + 2));
    target.WriteUInt8(layoutNumber);
    target.WriteUInt8(frame.frameByte);
    target.Write(payload.data(), payload.size());
  } else {
    target.WriteUInt32(static_cast<uint32_t>(pixelCount * 2 + 2));
    target.WriteUInt8(layoutNumber);
    target.WriteUInt8(frame.frameByte);
    target.WriteUInt16Array(frame.pixels.data(), pixelCount);
  }

  target.WriteUInt32(frame.frameValue);
  target.WriteInt64(frame.midTimestamp);
  target.WriteUInt32(frame.exposure);
  // A description of another format declares no status tags for entries
  // to name.
  if (otherFormat_) {
    target.WriteUInt8(0);
  } else {
    target.WriteUInt8(static_cast<uint8_t>(frame.statusEntries.size()));
    for (const AdvStatusEntry& entry : frame.statusEntries) WriteStatusEntry(target, entry);
  }
  // The record as written here, not the source's: a re-encoded frame has
  // another length, and a source's count may be anything.
  mainIndex_[slot].byteCount = static_cast<uint32_t>(target.Tell() - recordStart);
  return target.writeFailed() ? AdvResult(AdvResult::kWriteError) : AdvResult();
}

std::vector<AdvIndexEntry> AdvWriter::CopyCalibrationRecords(FileAccess& target, FileAccess& source) {
  std::vector<AdvIndexEntry> copied;
  std::vector<uint8_t> buffer;
  for (const AdvIndexEntry& entry : source_.calibrationIndex()) {
    const int64_t length = FrameRecordLength(source, entry.frameOffset, source_.statusTags());
    if (length < 0) continue;  // never index a record that could not be copied whole
    buffer.resize(static_cast<size_t>(length));
    source.clearFailed();
    if (!source.Seek(entry.frameOffset) || !source.Read(buffer.data(), buffer.size())) continue;
    // Layout numbers outside the list stay as they are: such a record was
    // unreadable in the source too.
    uint8_t& layoutNumber = buffer[kLayoutNumberOffset];
    if (layoutNumber >= 1 && layoutNumber < calibrationLayoutNumbers_.size()) {
      if (calibrationLayoutNumbers_[layoutNumber] == 0) continue;  // no layout of the copy decodes it
      layoutNumber = calibrationLayoutNumbers_[layoutNumber];
    }
    AdvIndexEntry moved = entry;
    moved.frameOffset = target.Tell();
    moved.byteCount = static_cast<uint32_t>(length);
    moved.selected = 0;
    target.Write(buffer.data(), buffer.size());
    copied.push_back(moved);
  }
  return copied;
}

void AdvWriter::WriteEntries(FileAccess& target, const std::vector<AdvIndexEntry>& entries) {
  target.WriteUInt32(static_cast<uint32_t>(entries.size()));
  for (const AdvIndexEntry& entry : entries) {
    target.WriteInt64(entry.elapsed);
    target.WriteInt64(entry.frameOffset);
    target.WriteUInt32(entry.byteCount);
  }
}

AdvResult AdvWriter::WriteIndex(FileAccess& target, FileAccess* calibrationSource) {
  std::vector<AdvIndexEntry> calibration;
  if (calibrationSource != nullptr && calibrationSource->isOpen()) {
    calibration = CopyCalibrationRecords(target, *calibrationSource);
  }

  // Only frames that were written are indexed: a selected frame that could
  // not be read has no record in the new file.
  std::vector<AdvIndexEntry> main;
  for (size_t i = 0; i < mainIndex_.size(); ++i) {
    if (mainIndex_[i].selected != 0 && written_[i]) main.push_back(mainIndex_[i]);
  }

  const int64_t x = target.Tell();
  target.PatchInt64(indexOffsetField_, x);
  target.WriteUInt8(2);
  const int64_t mainPositionField = target.Tell();
  target.WriteUInt32(0);
  const int64_t calibrationPositionField = target.Tell();
  target.WriteUInt32(0);

  target.PatchUInt32(mainPositionField, static_cast<uint32_t>(target.Tell() - x));
  WriteEntries(target, main);
  target.PatchUInt32(calibrationPositionField, static_cast<uint32_t>(target.Tell() - x));
  WriteEntries(target, calibration);

  target.PatchInt64(trailingOffsetField_, target.Tell());
  target.WriteUInt32(0);
  target.PatchUInt32(mainCountField_, static_cast<uint32_t>(main.size()));
  target.PatchUInt32(calibrationCountField_, static_cast<uint32_t>(calibration.size()));
  target.Flush();
  return target.writeFailed() ? AdvResult(AdvResult::kWriteError) : AdvResult();
}

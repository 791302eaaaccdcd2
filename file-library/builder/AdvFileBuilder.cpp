/*
 * Turns an AdvFileSpec into the bytes of a recording file, written in one pass through a
 * ByteWriter: header, streams, sections, image and status sections, system metadata, frames, an
 * optional index and a trailing table. Offsets that are only known later are written first as zero
 * placeholders, and their positions are kept so Build can patch them at the end. Most counts,
 * lengths and offsets come from the data itself, but optional fields in the spec replace them, so
 * tests can also build files whose stored values disagree with their contents. WriteFrames returns
 * each frame's offset and size, and the index entry lists are built from those.
 */
#include "AdvFileBuilder.h"

#include <string>

#include "ByteWriter.h"
#include "lag1_compressor.h"

namespace libtavrinfile {

namespace {

// Writes each tag as its key and then its value, with no count; each caller writes the count
// before calling.
void WriteTags(ByteWriter& w, const std::vector<AdvTagSpec>& tags) {
  for (const AdvTagSpec& tag : tags) {
    w.String(tag.key);
    w.String(tag.value);
  }
}

// The type decides how many value bytes follow the tag index: 1, 2 or 4 for types 0-2, 8 for type
// 3, a float for 4 and a string for 5. Narrowing keeps the low bytes, so -42 stored as type 2
// becomes 0xFFFFFFD6.
void WriteStatusValue(ByteWriter& w, const AdvStatusValueSpec& value) {
  w.UInt8(value.tagIndex);
  switch (value.type) {
    case 0: w.UInt8(static_cast<uint8_t>(value.integer)); break;
    case 1: w.UInt16(static_cast<uint16_t>(value.integer)); break;
    case 2: w.UInt32(static_cast<uint32_t>(value.integer)); break;
    case 3: w.Int64(value.integer); break;
    case 4: w.Float32(value.real); break;
    case 5: w.String(value.text); break;
    default: break;  // unknown types carry no value bytes
  }
}

// Returns the position of the frame's magic, which is where the index points.
int64_t WriteFrame(ByteWriter& w, const AdvFrameSpec& frame) {
  const int64_t offset = w.position();
  w.UInt32(frame.magic);
  w.UInt8(frame.streamId);
  w.Int64(frame.startTimestamp);
  w.Int64(frame.secondTimestamp);
  // By default the stored length is the payload size plus 2; a 16-byte payload gives 18.
  w.UInt32(frame.dataLength.value_or(static_cast<uint32_t>(frame.payload.size() + 2)));
  w.UInt8(frame.layoutNumber);
  w.UInt8(frame.frameByte);
  w.Bytes(frame.payload);
  w.UInt32(frame.frameValue);
  w.Int64(frame.midTimestamp);
  w.UInt32(frame.exposure);
  // An explicit statusCount can differ from the number of values actually written after it.
  w.UInt8(frame.statusCount.value_or(static_cast<uint8_t>(frame.status.size())));
  for (const AdvStatusValueSpec& value : frame.status) WriteStatusValue(w, value);
  return offset;
}

struct WrittenFrame {
  int64_t offset;
  uint32_t size;
};

std::vector<WrittenFrame> WriteFrames(ByteWriter& w, const std::vector<AdvFrameSpec>& frames) {
  std::vector<WrittenFrame> written;
  for (const AdvFrameSpec& frame : frames) {
    const int64_t offset = WriteFrame(w, frame);
    // A frame's size runs from its magic to the end of its last status value.
    written.push_back({offset, static_cast<uint32_t>(w.position() - offset)});
  }
  return written;
}

// Writes a stored count and then one 20-byte entry per frame: elapsed time, offset and byte count.
void WriteEntryList(ByteWriter& w, const std::vector<AdvFrameSpec>& frames,
                    const std::vector<WrittenFrame>& written, std::optional<uint32_t> storedCount) {
  // The stored count can be overridden, but one entry is written for every frame regardless.
  w.UInt32(storedCount.value_or(static_cast<uint32_t>(frames.size())));
  for (size_t i = 0; i < frames.size(); ++i) {
    const AdvFrameSpec& frame = frames[i];
    // Fixtures may hold timestamps at the ends of the range: their difference
    // wraps (in unsigned arithmetic) rather than overflowing.
    const int64_t elapsed =
        static_cast<int64_t>(static_cast<uint64_t>(frame.startTimestamp) -
                             static_cast<uint64_t>(frames.front().startTimestamp)) /
        100;
    // Elapsed time is measured from this list's first frame, in units of 100; a frame 40,000,000
    // later gives 400000. With an empty list the loop never runs, so front() is never called.
    w.Int64(frame.indexElapsed.value_or(elapsed));
    w.Int64(frame.indexOffset.value_or(written[i].offset));
    w.UInt32(frame.indexByteCount.value_or(written[i].size));
  }
}

// Streams with any other name default to 0 frames.
uint32_t DefaultFrameCount(const AdvFileSpec& description, const std::string& name) {
  if (name == "MAIN") return static_cast<uint32_t>(description.frames.size());
  if (name == "CALIBRATION") return static_cast<uint32_t>(description.calibrationFrames.size());
  return 0;
}

}  // namespace

// Builds once to measure the size, then adds a FILL metadata entry so the second build comes out
// exactly `size` bytes long. The metadata count is a fixed-width field, so only the new entry
// changes the length. For example, 300 unpadded bytes and a target of 400 give a value of 92 dots.
AdvFileImage AdvFileBuilder::BuildPaddedTo(AdvFileSpec description, size_t size) {
  const size_t unpadded = Build(description).bytes.size();
  // The entry adds two length fields, the four-byte key and the value.
  constexpr size_t kEntryOverhead = 8;
  // A target that cannot hold even an empty FILL entry gives an empty image; a target exactly 8
  // bytes larger gives an empty value.
  if (unpadded + kEntryOverhead > size) return {};
  description.systemMetadata.push_back({"FILL", std::string(size - unpadded - kEntryOverhead, '.')});
  return Build(description);
}

AdvFileImage AdvFileBuilder::Build(const AdvFileSpec& description) {
  AdvFileImage image;
  ByteWriter w(image.bytes);

  w.UInt32(description.magic);
  w.UInt8(description.version);
  w.UInt32(description.rsvd1);
  // Zero placeholders, patched at the end once the index, metadata and trailing positions are
  // known.
  const int64_t indexOffsetField = w.position();
  w.Int64(0);
  const int64_t metadataOffsetField = w.position();
  w.Int64(0);
  const int64_t trailingOffsetField = w.position();
  w.Int64(0);

  w.UInt8(description.streamCount.value_or(static_cast<uint8_t>(description.streams.size())));
  for (const AdvStreamSpec& stream : description.streams) {
    w.String(stream.name);
    // An explicit frameCount wins; otherwise the count comes from the stream's name.
    w.UInt32(stream.frameCount.value_or(DefaultFrameCount(description, stream.name)));
    w.Int64(stream.value1);
    w.UInt32(stream.value2);
    w.Int64(stream.value3);
  }

  w.UInt8(description.sectionCount.value_or(static_cast<uint8_t>(description.sections.size())));
  std::vector<int64_t> sectionOffsetFields;
  for (const AdvSectionSpec& section : description.sections) {
    w.String(section.name);
    // The position of each offset field is kept so the offset can be patched at the end.
    sectionOffsetFields.push_back(w.position());
    w.Int64(section.offset.value_or(0));
  }

  image.imageSectionOffset = w.position();
  w.UInt8(description.imageVersion);
  w.UInt32(description.width);
  w.UInt32(description.height);
  w.UInt8(description.bitsPerPixel);
  w.UInt8(description.layoutCount.value_or(static_cast<uint8_t>(description.layouts.size())));
  for (const AdvLayoutSpec& layout : description.layouts) {
    w.UInt8(layout.id);
    w.UInt8(layout.layoutByte);
    w.UInt8(layout.dataBits);
    // Layout tag counts cannot be overridden, and casting to one byte cuts the count if there are
    // more than 255 tags.
    w.UInt8(static_cast<uint8_t>(layout.tags.size()));
    WriteTags(w, layout.tags);
  }
  w.UInt8(static_cast<uint8_t>(description.imageTags.size()));
  WriteTags(w, description.imageTags);

  image.statusSectionOffset = w.position();
  w.UInt8(description.statusVersion);
  w.Int64(description.statusValue);
  w.UInt8(static_cast<uint8_t>(description.statusTags.size()));
  for (const AdvStatusTagSpec& tag : description.statusTags) {
    w.String(tag.name);
    w.UInt8(tag.type);
  }

  image.systemMetadataOffset = w.position();
  w.UInt32(description.systemMetadataCount.value_or(static_cast<uint32_t>(description.systemMetadata.size())));
  WriteTags(w, description.systemMetadata);

  // Main frames come straight after the metadata, and calibration frames straight after them.
  const std::vector<WrittenFrame> mainFrames = WriteFrames(w, description.frames);
  const std::vector<WrittenFrame> calibrationFrames = WriteFrames(w, description.calibrationFrames);
  for (const WrittenFrame& f : mainFrames) image.frameOffsets.push_back(f.offset);
  for (const WrittenFrame& f : calibrationFrames) image.calibrationFrameOffsets.push_back(f.offset);

  if (description.writeIndex) {
    image.indexTableOffset = w.position();
    w.UInt8(description.indexStreamCount);
    // The two stored list offsets are relative to the start of the index: 9 bytes of header (one
    // count byte and two four-byte offsets), then the main list. With two frames the main list is
    // 44 bytes, so the calibration list starts at 53.
    const int64_t mainListSize = 4 + 20 * static_cast<int64_t>(description.frames.size());
    w.UInt32(9);
    w.UInt32(static_cast<uint32_t>(9 + mainListSize));
    WriteEntryList(w, description.frames, mainFrames, description.mainIndexCount);
    WriteEntryList(w, description.calibrationFrames, calibrationFrames, description.calibrationIndexCount);
  }

  // The trailing table holds only its count.
  image.trailingTableOffset = w.position();
  w.UInt32(description.trailingTableCount);

  image.PatchInt64(indexOffsetField, image.indexTableOffset);
  image.PatchInt64(metadataOffsetField, image.systemMetadataOffset);
  image.PatchInt64(trailingOffsetField, image.trailingTableOffset);
  for (size_t i = 0; i < description.sections.size(); ++i) {
    // Sections given an explicit offset keep it; STATUS points to the status section and any other
    // name points to the image section.
    if (description.sections[i].offset) continue;
    const bool status = description.sections[i].name == "STATUS";
    image.PatchInt64(sectionOffsetFields[i], status ? image.statusSectionOffset : image.imageSectionOffset);
  }
  return image;
}

std::vector<uint8_t> AdvFileBuilder::RawPayload16(std::span<const uint16_t> samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * 2);
  ByteWriter w(out);
  // Two bytes per sample, in the order ByteWriter uses for UInt16.
  for (uint16_t s : samples) w.UInt16(s);
  return out;
}

std::vector<uint8_t> AdvFileBuilder::RawPayload8(std::span<const uint8_t> samples) {
  return {samples.begin(), samples.end()};
}

std::vector<uint8_t> AdvFileBuilder::Lagarith16Payload(std::span<const uint16_t> words, int32_t wordsPerRow,
                                                       int32_t rows) {
  std::unique_ptr<Lag1Compressor> codec = Lag1Compressor::Create(wordsPerRow, rows);
  // Returns an empty payload when the codec cannot be created or when there are fewer words than
  // one frame needs.
  if (!codec || words.size() < codec->wordCount()) return {};
  std::span<const uint8_t> payload = codec->EncodeFrame(words.data());
  // The encoded bytes are copied into a vector that outlives the codec.
  return {payload.begin(), payload.end()};
}

std::vector<AdvTagSpec> AdvFileBuilder::RoiTags(std::span<const Region> regions) {
  // ROI-COUNT comes first, then four numbered tags per region, so two regions give nine tags.
  std::vector<AdvTagSpec> tags{{"ROI-COUNT", std::to_string(regions.size())}};
  for (size_t i = 0; i < regions.size(); ++i) {
    const std::string n = std::to_string(i);
    tags.push_back({"ROI-TOP-" + n, std::to_string(regions[i].top)});
    tags.push_back({"ROI-LEFT-" + n, std::to_string(regions[i].left)});
    tags.push_back({"ROI-WIDTH-" + n, std::to_string(regions[i].width)});
    tags.push_back({"ROI-HEIGHT-" + n, std::to_string(regions[i].height)});
  }
  return tags;
}

}  // namespace libtavrinfile

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A description of an ADV file down to the byte: every count, name and offset
// that a reader validates can be given a wrong value, so that each reader
// behaviour has a small fixture. Defaults describe a valid file.
namespace libtavrinfile {

struct AdvTagSpec {
  std::string key;
  std::string value;
};

struct AdvStreamSpec {
  AdvStreamSpec(std::string streamName = {}) : name(std::move(streamName)) {}  // NOLINT: {"MAIN"} reads well
  std::string name;
  std::optional<uint32_t> frameCount;  // default: the number of frames of that stream
  int64_t value1 = 0;
  uint32_t value2 = 0;
  int64_t value3 = 0;
};

struct AdvSectionSpec {
  AdvSectionSpec(std::string sectionName = {}) : name(std::move(sectionName)) {}  // NOLINT: {"IMAGE"} reads well
  std::string name;
  std::optional<int64_t> offset;  // default: where the section is written
};

struct AdvLayoutSpec {
  uint8_t id = 1;
  uint8_t layoutByte = 0;
  uint8_t dataBits = 16;
  std::vector<AdvTagSpec> tags;
};

struct AdvStatusTagSpec {
  std::string name;
  uint8_t type = 0;
};

// One status entry as stored: `type` decides how the value is encoded, which
// may differ from the type of the tag it names (a corrupt frame).
struct AdvStatusValueSpec {
  uint8_t tagIndex = 0;
  uint8_t type = 0;
  int64_t integer = 0;
  float real = 0.0f;
  std::string text;

  static AdvStatusValueSpec Integer(uint8_t tagIndex, uint8_t type, int64_t value) {
    return {tagIndex, type, value, 0.0f, {}};
  }
  static AdvStatusValueSpec Real(uint8_t tagIndex, float value) { return {tagIndex, 4, 0, value, {}}; }
  static AdvStatusValueSpec Text(uint8_t tagIndex, std::string value) {
    return {tagIndex, 5, 0, 0.0f, std::move(value)};
  }
};

struct AdvFrameSpec {
  uint32_t magic = 0xEE0122FF;
  uint8_t streamId = 0;
  int64_t startTimestamp = 0;
  int64_t secondTimestamp = 0;
  std::optional<uint32_t> dataLength;  // default: payload size + 2
  uint8_t layoutNumber = 1;
  uint8_t frameByte = 0;
  std::vector<uint8_t> payload;  // the stored pixel data, see AdvFileBuilder's payload helpers
  uint32_t frameValue = 0;
  int64_t midTimestamp = 0;
  uint32_t exposure = 0;
  std::optional<uint8_t> statusCount;  // default: status.size()
  std::vector<AdvStatusValueSpec> status;

  // The frame's index entry; by default elapsed is (start - first start) / 100,
  // the offset is where the record is written and the byte count its size.
  std::optional<int64_t> indexElapsed;
  std::optional<int64_t> indexOffset;
  std::optional<uint32_t> indexByteCount;

  // A frame exposed for `exposure` from `start`, its mid time halfway: what
  // a camera's frames carry, for fixtures that care only about the pixels.
  static AdvFrameSpec Exposed(int64_t start, uint32_t exposure, std::vector<uint8_t> payload) {
    AdvFrameSpec frame;
    frame.startTimestamp = start;
    frame.midTimestamp = start + exposure / 2;
    frame.exposure = exposure;
    frame.payload = std::move(payload);
    return frame;
  }
};

struct AdvFileSpec {
  uint32_t magic = 0x46545346;
  uint8_t version = 2;
  uint32_t rsvd1 = 0;
  std::optional<uint8_t> streamCount;  // default: streams.size()
  std::vector<AdvStreamSpec> streams = {{"MAIN"}, {"CALIBRATION"}};
  std::optional<uint8_t> sectionCount;  // default: sections.size()
  std::vector<AdvSectionSpec> sections = {{"IMAGE"}, {"STATUS"}};

  uint8_t imageVersion = 1;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitsPerPixel = 16;
  std::optional<uint8_t> layoutCount;  // default: layouts.size()
  std::vector<AdvLayoutSpec> layouts = {AdvLayoutSpec{}};
  std::vector<AdvTagSpec> imageTags;

  uint8_t statusVersion = 1;
  int64_t statusValue = 0;
  std::vector<AdvStatusTagSpec> statusTags;

  std::optional<uint32_t> systemMetadataCount;  // default: systemMetadata.size()
  std::vector<AdvTagSpec> systemMetadata;

  std::vector<AdvFrameSpec> frames;             // main stream
  std::vector<AdvFrameSpec> calibrationFrames;  // written after the main frames

  bool writeIndex = true;  // false: index table offset 0, no index table
  uint8_t indexStreamCount = 2;
  std::optional<uint32_t> mainIndexCount;  // stored counts; default: the number of entries
  std::optional<uint32_t> calibrationIndexCount;
  uint32_t trailingTableCount = 0;
};

}  // namespace libtavrinfile

#include "AdvFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "AdvIndexRecovery.h"
#include "AdvWriter.h"
#include "ByteOrder.h"
#include "FileAccess.h"
#include "Log.h"
#include "lag1_compressor.h"

using libtavrinbase::LoadLittleEndian;
using libtavrinbase::LoadLittleEndianWords;

namespace {

constexpr uint32_t kFileMagic = 0x46545346;  // "FSTF"
constexpr uint32_t kFrameMagic = 0xEE0122FF;
// Smallest possible system metadata entry: two empty strings.
constexpr int64_t kMinTagBytes = 4;
constexpr int64_t kIndexEntryBytes = 20;
// Frame record fields from the magic to the frame byte.
constexpr size_t kFrameHeaderBytes = 27;
// Fixed fields after the pixel data: frame value, mid-exposure timestamp,
// exposure and status entry count.
constexpr uint64_t kFrameTrailerBytes = 17;
// A data length counts the layout number and frame byte before the pixels.
constexpr uint32_t kDataLengthOverhead = 2;
constexpr char kCompressionKey[] = "SECTION-DATA-COMPRESSION";
constexpr std::string_view kRoiPrefix = "ROI-";

uint32_t LoadUInt32(const uint8_t* bytes) { return LoadLittleEndian<uint32_t>(bytes); }
int64_t LoadInt64(const uint8_t* bytes) { return LoadLittleEndian<int64_t>(bytes); }

// Decimal text as recorders write it: leading white space, an optional sign,
// digits up to the first non-digit; no digits is 0. Out-of-range values
// saturate instead of wrapping.
int32_t ParseDecimal(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    magnitude = std::min(magnitude * 10 + (text[pos] - '0'), kLimit);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t SaturatedInt32(uint32_t value) {
  return static_cast<int32_t>(std::min<uint32_t>(value, std::numeric_limits<int32_t>::max()));
}

bool ReadTag(FileAccess& access, std::string& key, std::string& value) {
  key = access.ReadString();
  value = access.ReadString();
  return !access.failed();
}

// Applies one "ROI-..." layout tag. The count must come before the region
// tags of the same layout; region numbers at or beyond it are ignored.
void ApplyRegionTag(AdvLayout& layout, const std::string& key, const std::string& value, bool& hasRegionCount) {
  if (key == "ROI-COUNT") {
    hasRegionCount = true;
    const int64_t room = AdvFile::kMaxRegionsPerLayout - static_cast<int64_t>(layout.regions.size());
    const int64_t added = std::clamp<int64_t>(ParseDecimal(value), 0, room);
    layout.regions.resize(layout.regions.size() + static_cast<size_t>(added));
    return;
  }
  const int32_t number = ParseDecimal(std::string_view(key).substr(key.rfind('-') + 1));
  if (number < 0 || static_cast<size_t>(number) >= layout.regions.size()) return;
  AdvRegion& region = layout.regions[static_cast<size_t>(number)];
  const std::string_view field = std::string_view(key).substr(kRoiPrefix.size());
  const int32_t v = ParseDecimal(value);
  if (field.starts_with("TOP-")) {
    region.top = v;
  } else if (field.starts_with("LEFT-")) {
    region.left = v;
  } else if (field.starts_with("WIDTH-")) {
    region.width = v;
  } else if (field.starts_with("HEIGHT-")) {
    region.height = v;
  }
}

AdvResult ReadLayout(FileAccess& access, uint32_t width, uint32_t height, AdvLayout& layout) {
  layout.id = access.ReadUInt8();
  layout.layoutByte = access.ReadUInt8();
  layout.dataBits = access.ReadUInt8();
  const uint8_t tagCount = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  bool hasRegionCount = false;
  std::string key;
  std::string value;
  for (int i = 0; i < tagCount; ++i) {
    if (!ReadTag(access, key, value)) return AdvResult::kUnexpectedEndOfFile;
    layout.tags.Add(key, value);
    if (key == kCompressionKey) {
      if (value == "LAGARITH16") {
        layout.lagarith16 = true;
      } else if (value == "QUICKLZ") {
        layout.quickLz = true;
      } else if (value != "UNCOMPRESSED") {
        return AdvResult::kUnknownCompression;
      }
    } else if (key.starts_with(kRoiPrefix)) {
      ApplyRegionTag(layout, key, value, hasRegionCount);
    }
  }
  if (!hasRegionCount) layout.regions.push_back({0, 0, SaturatedInt32(width), SaturatedInt32(height)});
  return AdvResult::kSuccess;
}

AdvResult ReadEntryList(FileAccess& access, int64_t position, std::vector<AdvIndexEntry>& entries) {
  if (!access.Seek(position)) return AdvResult::kUnexpectedEndOfFile;
  const uint32_t count = access.ReadUInt32();
  if (access.failed() || count > access.remaining() / kIndexEntryBytes) return AdvResult::kUnexpectedEndOfFile;
  entries.reserve(count);
  // Read in blocks: few calls, and no buffer sized by the count alone.
  constexpr uint32_t kEntriesPerBlock = 4096;
  uint8_t block[kEntriesPerBlock * kIndexEntryBytes];
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(count - done, kEntriesPerBlock);
    if (!access.Read(block, n * kIndexEntryBytes)) return AdvResult::kUnexpectedEndOfFile;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = block + i * kIndexEntryBytes;
      entries.push_back({LoadInt64(e), LoadInt64(e + 8), LoadUInt32(e + 16), 0});
    }
    done += n;
  }
  return AdvResult::kSuccess;
}

bool IsFullFrame(const AdvLayout& layout, uint32_t width, uint32_t height) {
  if (layout.regions.size() != 1) return false;
  const AdvRegion& r = layout.regions.front();
  return r.top == 0 && r.left == 0 && r.width >= 0 && r.height >= 0 && static_cast<uint32_t>(r.width) == width &&
         static_cast<uint32_t>(r.height) == height;
}

// Walks the regions in order, each row by row from its top, handing every
// run of samples that lands inside the image to `copyRun(dst, firstSample,
// count)`. Samples that fall outside the image are consumed but not stored;
// the walk ends when the samples run out.
template <typename CopyRun>
void PlaceSamples(uint16_t* pixels, uint32_t width, uint32_t height, const std::vector<AdvRegion>& regions,
                  uint64_t sampleCount, const CopyRun& copyRun) {
  uint64_t regionStart = 0;
  for (const AdvRegion& region : regions) {
    if (regionStart >= sampleCount) return;
    if (region.width <= 0 || region.height <= 0) continue;
    const int64_t regionWidth = region.width;
    const int64_t top = region.top;
    const int64_t left = region.left;
    // Only rows inside the image matter; the others just use up samples.
    const int64_t firstRow = std::max<int64_t>(0, -top);
    const int64_t endRow = std::min<int64_t>(region.height, int64_t{height} - top);
    const int64_t firstColumn = std::max<int64_t>(left, 0);
    for (int64_t r = firstRow; r < endRow; ++r) {
      const uint64_t rowStart = regionStart + static_cast<uint64_t>(r * regionWidth);
      if (rowStart >= sampleCount) break;
      const int64_t available =
          static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(regionWidth), sampleCount - rowStart));
      const int64_t endColumn = std::min<int64_t>(left + available, width);
      if (firstColumn >= endColumn) continue;
      const uint64_t pixel = static_cast<uint64_t>(top + r) * width + static_cast<uint64_t>(firstColumn);
      copyRun(pixels + pixel, rowStart + static_cast<uint64_t>(firstColumn - left),
              static_cast<size_t>(endColumn - firstColumn));
    }
    regionStart += static_cast<uint64_t>(regionWidth * region.height);
  }
}

// Byte samples become the high byte of the pixel.
void CopyByteSamples(uint16_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) dst[i] = static_cast<uint16_t>(src[i] << 8);
}

// Byte samples packed two to a word, low byte first, from sample `first` on.
void CopyPackedByteSamples(uint16_t* dst, const uint16_t* words, uint64_t first, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint64_t index = first + i;
    const uint8_t sample = static_cast<uint8_t>(words[index >> 1] >> ((index & 1) * 8));
    dst[i] = static_cast<uint16_t>(sample << 8);
  }
}

AdvResult ReadStatusEntries(FileAccess& access, const std::vector<AdvStatusTag>& tags, uint8_t count,
                            std::vector<AdvStatusEntry>& entries, bool reportBadType = true) {
  for (int i = 0; i < count; ++i) {
    AdvStatusEntry entry;
    entry.tagIndex = access.ReadUInt8();
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
    if (entry.tagIndex >= tags.size()) return AdvResult::kInvalidStatusEntryIndex;
    entry.type = tags[entry.tagIndex].type;
    switch (entry.type) {
      case 0: entry.integerValue = static_cast<int8_t>(access.ReadUInt8()); break;
      case 1: entry.integerValue = static_cast<int16_t>(access.ReadUInt16()); break;
      case 2: entry.integerValue = static_cast<int32_t>(access.ReadUInt32()); break;
      case 3: entry.integerValue = access.ReadInt64(); break;
      case 4: entry.realValue = access.ReadFloat32(); break;
      case 5: entry.text = access.ReadString(); break;
      default:
        if (reportBadType) libtavrinbase::Log("W fse->statusType out of range");
        break;
    }
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
    entries.push_back(std::move(entry));
  }
  return AdvResult::kSuccess;
}

}  // namespace

AdvFile::AdvFile() = default;
AdvFile::~AdvFile() = default;

// ---------------------------------------------------------------------------
// Header

AdvResult AdvFile::ReadHeader(FileAccess& access) {
  try {
    return ParseHeader(access);
  } catch (const std::bad_alloc&) {
    return AdvResult::kOutOfMemory;
  } catch (const std::length_error&) {
    return AdvResult::kOutOfMemory;
  }
}

std::unique_ptr<AdvFile> AdvFile::DescribeFrames(uint32_t width, uint32_t height, uint8_t bitsPerPixel,
                                                 uint32_t frameCount, libtavrinfile::AdvTagList imageTags,
                                                 libtavrinfile::AdvTagList systemMetadata) {
  auto file = std::make_unique<AdvFile>();
  file->version = 2;
  file->mainStream.name = "MAIN";
  file->mainStream.frameCount = frameCount;
  file->calibrationStream.name = "CALIBRATION";
  // Value 1: the frequency of the clock the timestamps count (nanoseconds);
  // value 2: their accuracy in its ticks, the 100 ns the other formats'
  // times have at best.
  for (AdvStream* stream : {&file->mainStream, &file->calibrationStream}) {
    stream->value1 = 1'000'000'000;
    stream->value2 = 100;
  }
  file->imageSectionVersion = 1;
  file->statusSectionVersion = 1;
  file->width_ = width;
  file->height_ = height;
  file->bitsPerPixel = bitsPerPixel;
  AdvLayout layout;
  layout.id = 1;
  layout.dataBits = 16;
  layout.tags.Add("DATA-LAYOUT", "FULL-IMAGE-RAW");
  layout.tags.Add(kCompressionKey, "UNCOMPRESSED");
  file->layouts_.push_back(std::move(layout));
  file->imageTags_ = std::move(imageTags);
  file->systemMetadata_ = std::move(systemMetadata);
  file->mainIndex_.resize(frameCount);
  return file;
}

void AdvFile::ResetHeader() {
  version = 0;
  rsvd1 = 0;
  indexTableOffset = systemMetadataOffset = trailingTableOffset = 0;
  mainStream = {};
  calibrationStream = {};
  imageSectionOffset = statusSectionOffset = 0;
  imageSectionVersion = bitsPerPixel = statusSectionVersion = 0;
  statusSectionValue = 0;
  mainIndexPosition = calibrationIndexPosition = 0;
  width_ = height_ = 0;
  layouts_.clear();
  imageTags_.Clear();
  statusTags_.clear();
  systemMetadata_.Clear();
  mainIndex_.clear();
  calibrationIndex_.clear();
  compress_ = false;
}

AdvResult AdvFile::ParseHeader(FileAccess& access) {
  ResetHeader();
  source_ = &access;
  access.clearFailed();

  if (!access.Seek(0) || access.ReadUInt32() != kFileMagic || access.failed()) return AdvResult::kInvalidMagic;
  version = access.ReadUInt8();
  rsvd1 = access.ReadUInt32();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  if (rsvd1 != 0) return AdvResult::kUnexpectedRsvd1;
  indexTableOffset = access.ReadInt64();
  systemMetadataOffset = access.ReadInt64();
  trailingTableOffset = access.ReadInt64();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;

  using Step = AdvResult (AdvFile::*)(FileAccess&);
  for (Step step : {&AdvFile::ReadStreamHeaders, &AdvFile::ReadSectionHeaders, &AdvFile::ReadImageSection,
                    &AdvFile::ReadStatusSection, &AdvFile::ReadSystemMetadata}) {
    if (AdvResult result = (this->*step)(access); !result.ok()) return result;
  }
  // Without an index table everything above stays filled, so the index can
  // be rebuilt by scanning the frame records.
  if (indexTableOffset == 0) return AdvResult::kIndexTablesMissing;
  const AdvResult indexResult = ReadIndexTable(access);
  // An index table that cannot be read is as good as none: one that begins at
  // or runs past the end of the file was never finished (a capture that
  // stopped, a copy that was cut), and one that was zeroed or overwritten (a
  // crash can leave the tail of a file zeroed) has lost its stream count.
  // The frame records before it can still be found by a scan, exactly as
  // without an index.
  if (!indexResult.ok()) {
    mainIndex_.clear();
    calibrationIndex_.clear();
    mainIndexPosition = calibrationIndexPosition = 0;
    return AdvResult::kIndexTablesMissing;
  }
  return indexResult;
}

AdvResult AdvFile::ReadStreamHeaders(FileAccess& access) {
  const uint8_t count = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  if (count != 2) return AdvResult::kInvalidStreamCount;
  for (int i = 0; i < 2; ++i) {
    std::string name = access.ReadString();
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
    AdvStream* stream = name == "MAIN" ? &mainStream : name == "CALIBRATION" ? &calibrationStream : nullptr;
    if (stream == nullptr) return AdvResult::kUnexpectedStreamName;
    *stream = {};
    stream->name = std::move(name);
    stream->frameCount = access.ReadUInt32();
    stream->value1 = access.ReadInt64();
    stream->value2 = access.ReadUInt32();
    stream->value3 = access.ReadInt64();
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  }
  return AdvResult::kSuccess;
}

AdvResult AdvFile::ReadSectionHeaders(FileAccess& access) {
  const uint8_t count = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  if (count != 2) return AdvResult::kInvalidSectionCount;
  for (int i = 0; i < 2; ++i) {
    const std::string name = access.ReadString();
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
    int64_t* offset = name == "IMAGE" ? &imageSectionOffset : name == "STATUS" ? &statusSectionOffset : nullptr;
    if (offset == nullptr) return AdvResult::kUnexpectedSectionName;
    *offset = access.ReadInt64();
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  }
  return AdvResult::kSuccess;
}

AdvResult AdvFile::ReadImageSection(FileAccess& access) {
  if (!access.Seek(imageSectionOffset)) return AdvResult::kUnexpectedEndOfFile;
  imageSectionVersion = access.ReadUInt8();
  width_ = access.ReadUInt32();
  height_ = access.ReadUInt32();
  bitsPerPixel = access.ReadUInt8();
  const uint8_t layoutCount = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  if (layoutCount == 0) return AdvResult::kInvalidLayoutCount;
  for (int i = 0; i < layoutCount; ++i) {
    AdvLayout layout;
    if (AdvResult result = ReadLayout(access, width_, height_, layout); !result.ok()) return result;
    layouts_.push_back(std::move(layout));
  }
  const uint8_t tagCount = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  std::string key;
  std::string value;
  for (int i = 0; i < tagCount; ++i) {
    if (!ReadTag(access, key, value)) return AdvResult::kUnexpectedEndOfFile;
    imageTags_.Add(key, value);
  }
  return AdvResult::kSuccess;
}

AdvResult AdvFile::ReadStatusSection(FileAccess& access) {
  if (!access.Seek(statusSectionOffset)) return AdvResult::kUnexpectedEndOfFile;
  statusSectionVersion = access.ReadUInt8();
  statusSectionValue = access.ReadInt64();
  const uint8_t tagCount = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  for (int i = 0; i < tagCount; ++i) {
    AdvStatusTag tag;
    tag.name = access.ReadString();
    tag.type = access.ReadUInt8();
    if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
    statusTags_.push_back(std::move(tag));
  }
  return AdvResult::kSuccess;
}

AdvResult AdvFile::ReadSystemMetadata(FileAccess& access) {
  if (!access.Seek(systemMetadataOffset)) return AdvResult::kUnexpectedEndOfFile;
  const uint32_t count = access.ReadUInt32();
  // A count the rest of the file cannot hold is a damaged (or cut) table.
  if (access.failed() || count > access.remaining() / kMinTagBytes) return AdvResult::kUnexpectedEndOfFile;
  std::string key;
  std::string value;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadTag(access, key, value)) return AdvResult::kUnexpectedEndOfFile;
    systemMetadata_.Add(key, value);
  }
  return AdvResult::kSuccess;
}

AdvResult AdvFile::ReadIndexTable(FileAccess& access) {
  if (!access.Seek(indexTableOffset)) return AdvResult::kUnexpectedEndOfFile;
  const uint8_t streamCount = access.ReadUInt8();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  if (streamCount != 2) return AdvResult::kInvalidIndexStreamCount;
  const uint32_t mainRelative = access.ReadUInt32();
  const uint32_t calibrationRelative = access.ReadUInt32();
  if (access.failed()) return AdvResult::kUnexpectedEndOfFile;
  mainIndexPosition = indexTableOffset + mainRelative;
  calibrationIndexPosition = indexTableOffset + calibrationRelative;
  if (AdvResult result = ReadEntryList(access, mainIndexPosition, mainIndex_); !result.ok()) return result;
  return ReadEntryList(access, calibrationIndexPosition, calibrationIndex_);
}

// ---------------------------------------------------------------------------
// Frames

namespace {

// Runs one step of a frame read, turning a failed allocation into its code.
template <typename Step>
AdvResult Guarded(const Step& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return AdvResult::kOutOfMemory;
  } catch (const std::length_error&) {
    return AdvResult::kOutOfMemory;
  }
}

}  // namespace

AdvResult AdvFile::ReadFrame(FileAccess& access, int32_t frameIndex) {
  // The pixel buffer of the frame being replaced is handed to the new frame:
  // same-sized frames then need no fresh allocation.
  std::vector<uint16_t> recycledPixels;
  if (currentFrame_) recycledPixels.swap(currentFrame_->pixels);
  currentFrame_.reset();
  return Guarded([&] {
    currentFrame_ = std::make_unique<AdvFrame>(frameIndex);
    return ParseFrame(access, *currentFrame_, recycledPixels);
  });
}

std::array<AdvResult, 2> AdvFile::ReadFramePair(FileAccess& access, std::array<int32_t, 2> frameIndexes,
                                                std::array<std::unique_ptr<AdvFrame>, 2>& frames) {
  std::array<AdvResult, 2> results;
  std::array<PendingImage, 2> images;
  std::array<AdvResult, 2> statusResults;
  for (size_t i = 0; i < 2; ++i) {
    std::vector<uint16_t> recycledPixels;
    if (frames[i]) recycledPixels.swap(frames[i]->pixels);
    frames[i].reset();
    results[i] = Guarded([&] {
      frames[i] = std::make_unique<AdvFrame>(frameIndexes[i]);
      return ReadRecord(access, *frames[i], recycledPixels, i, images[i], statusResults[i]);
    });
  }
  if (results[0].ok() && results[1].ok() && images[0].DecodesAsPairWith(images[1])) {
    const std::array<AdvResult, 2> decoded = DecodeLagarith16Pair(images, *frames[0], *frames[1]);
    for (size_t i = 0; i < 2; ++i) results[i] = FinishImage(*frames[i], decoded[i], statusResults[i]);
    return results;
  }
  for (size_t i = 0; i < 2; ++i) {
    if (results[i].ok()) results[i] = Guarded([&] { return BuildPendingImage(*frames[i], images[i], statusResults[i]); });
  }
  return results;
}

std::unique_ptr<AdvFile> AdvFile::CopyForReading(FileAccess& access) const {
  auto copy = std::make_unique<AdvFile>();
  copy->version = version;
  copy->rsvd1 = rsvd1;
  copy->indexTableOffset = indexTableOffset;
  copy->systemMetadataOffset = systemMetadataOffset;
  copy->trailingTableOffset = trailingTableOffset;
  copy->mainStream = mainStream;
  copy->calibrationStream = calibrationStream;
  copy->imageSectionOffset = imageSectionOffset;
  copy->statusSectionOffset = statusSectionOffset;
  copy->imageSectionVersion = imageSectionVersion;
  copy->bitsPerPixel = bitsPerPixel;
  copy->statusSectionVersion = statusSectionVersion;
  copy->statusSectionValue = statusSectionValue;
  copy->mainIndexPosition = mainIndexPosition;
  copy->calibrationIndexPosition = calibrationIndexPosition;
  copy->width_ = width_;
  copy->height_ = height_;
  copy->layouts_ = layouts_;
  copy->imageTags_ = imageTags_;
  copy->statusTags_ = statusTags_;
  copy->systemMetadata_ = systemMetadata_;
  copy->mainIndex_ = mainIndex_;
  copy->calibrationIndex_ = calibrationIndex_;
  copy->recoveryTrace_ = recoveryTrace_;
  copy->source_ = &access;
  return copy;
}

std::string AdvFile::FrameSizeProblem() const {
  if (uint64_t{width_} * height_ <= static_cast<uint64_t>(kMaxPixels)) return {};
  return "frames of " + std::to_string(width_) + " x " + std::to_string(height_) + " pixels are larger than the " +
         std::to_string(kMaxPixels) + " pixels a frame may have";
}

uint32_t AdvFile::LagarithWordsPerRow(const AdvLayout& layout) const {
  return layout.dataBits == 8 ? width_ / 2 : width_;
}

uint8_t* AdvFile::RecordBuffer(size_t which, uint64_t size) {
  std::unique_ptr<uint8_t[]>& buffer = recordBuffers_[which];
  uint64_t& capacity = recordBufferSizes_[which];
  if (size > capacity) {
    buffer.reset();
    capacity = 0;
    buffer.reset(new uint8_t[size]);
    capacity = size;
  }
  return buffer.get();
}

bool AdvFile::PendingImage::DecodesAsPairWith(const PendingImage& other) const {
  return direct && other.direct && layout->lagarith16 && other.layout->lagarith16;
}

AdvResult AdvFile::ParseFrame(FileAccess& access, AdvFrame& frame, std::vector<uint16_t>& recycledPixels) {
  PendingImage image;
  AdvResult statusResult;
  if (AdvResult result = ReadRecord(access, frame, recycledPixels, 0, image, statusResult); !result.ok()) {
    return result;
  }
  return BuildPendingImage(frame, image, statusResult);
}

AdvResult AdvFile::BuildPendingImage(AdvFrame& frame, const PendingImage& image, AdvResult statusResult) {
  const AdvResult built = BuildImage(*image.layout, image.data, image.bytes, frame.pixels, image.pixelsZeroed);
  return FinishImage(frame, built, statusResult);
}

AdvResult AdvFile::FinishImage(AdvFrame& frame, AdvResult built, AdvResult statusResult) {
  if (!built.ok()) {
    // A rejected image must not show the previous frame's pixels.
    std::fill(frame.pixels.begin(), frame.pixels.end(), uint16_t{0});
    return built;
  }
  return statusResult;
}

AdvResult AdvFile::ReadRecord(FileAccess& access, AdvFrame& frame, std::vector<uint16_t>& recycledPixels,
                              size_t bufferIndex, PendingImage& image, AdvResult& statusResult) {
  access.clearFailed();
  if (frame.frameIndex < 0 || static_cast<size_t>(frame.frameIndex) >= mainIndex_.size()) {
    return AdvResult::kFrameIndexOutOfRange;
  }
  // No record begins at an offset outside the file, nor where the magic is cut.
  uint8_t head[kFrameHeaderBytes];
  if (!access.Seek(mainIndex_[static_cast<size_t>(frame.frameIndex)].frameOffset)) return AdvResult::kInvalidMagic;
  const size_t got = access.ReadSome(head, sizeof head);
  if (got < 4 || LoadUInt32(head) != kFrameMagic) return AdvResult::kInvalidMagic;
  if (got < sizeof head) return AdvResult::kUnexpectedEndOfFile;
  frame.streamId = head[4];
  frame.startTimestamp = LoadInt64(head + 5);
  frame.secondTimestamp = LoadInt64(head + 13);
  frame.dataLength = LoadUInt32(head + 21);
  frame.layoutNumber = head[25];
  frame.frameByte = head[26];

  if (frame.layoutNumber == 0 || frame.layoutNumber > layouts_.size()) return AdvResult::kInvalidFrameLayout;
  if (frame.dataLength < kDataLengthOverhead) return AdvResult::kInvalidFrameData;
  const AdvLayout& layout = layouts_[frame.layoutNumber - 1];
  const uint64_t pixelCount = uint64_t{width_} * height_;
  if (pixelCount > static_cast<uint64_t>(kMaxPixels)) return AdvResult::kOutOfMemory;
  const uint64_t pixelBytes = frame.dataLength - kDataLengthOverhead;
  const uint64_t left = static_cast<uint64_t>(access.remaining());
  if (pixelBytes > left) return AdvResult::kUnexpectedEndOfFile;
  if (layout.quickLz || (layout.lagarith16 && layout.dataBits == 12)) return AdvResult::kUnknownCompression;
  // Byte samples of a compressed frame are packed two to a word: a grid
  // narrower than one word holds nothing to decode.
  if (layout.lagarith16 && (LagarithWordsPerRow(layout) == 0 || height_ == 0)) return AdvResult::kInvalidFrameData;
  const uint64_t bodyBytes = pixelBytes + kFrameTrailerBytes;
  if (bodyBytes > left) return AdvResult::kUnexpectedEndOfFile;

  // One read for the pixel data and the fixed fields behind it.
  uint8_t* body = RecordBuffer(bufferIndex, bodyBytes);
  if (!access.Read(body, bodyBytes)) return AdvResult::kUnexpectedEndOfFile;

  image.pixelsZeroed = false;
  recycledPixels.swap(frame.pixels);
  if (frame.pixels.capacity() < pixelCount) {
    frame.pixels = std::vector<uint16_t>();
    frame.pixels.resize(pixelCount);
    image.pixelsZeroed = true;
  } else {
    frame.pixels.resize(pixelCount);
  }
  image.layout = &layout;
  image.data = body;
  image.bytes = pixelBytes;
  image.direct = layout.dataBits != 8 && IsFullFrame(layout, width_, height_);

  const uint8_t* trailer = body + pixelBytes;
  frame.frameValue = LoadUInt32(trailer);
  frame.midTimestamp = LoadInt64(trailer + 4);
  frame.exposure = LoadUInt32(trailer + 12);
  const uint8_t statusCount = trailer[16];
  statusResult = ReadStatusEntries(access, statusTags_, statusCount, frame.statusEntries);
  return AdvResult::kSuccess;
}

AdvResult AdvFile::BuildImage(const AdvLayout& layout, const uint8_t* pixelData, uint64_t pixelBytes,
                              std::vector<uint16_t>& pixels, bool pixelsZeroed) {
  if (layout.lagarith16) return DecodeLagarith16(layout, pixelData, pixelBytes, pixels, pixelsZeroed);

  const bool byteSamples = layout.dataBits == 8;
  const uint64_t sampleCount = byteSamples ? pixelBytes : pixelBytes / 2;
  if (!byteSamples && IsFullFrame(layout, width_, height_) && sampleCount >= pixels.size()) {
    LoadLittleEndianWords(pixels.data(), pixelData, pixels.size());
    return AdvResult::kSuccess;
  }
  if (!pixelsZeroed) std::fill(pixels.begin(), pixels.end(), uint16_t{0});
  if (byteSamples) {
    PlaceSamples(pixels.data(), width_, height_, layout.regions, sampleCount,
                 [pixelData](uint16_t* dst, uint64_t first, size_t count) {
                   CopyByteSamples(dst, pixelData + first, count);
                 });
  } else {
    PlaceSamples(pixels.data(), width_, height_, layout.regions, sampleCount,
                 [pixelData](uint16_t* dst, uint64_t first, size_t count) {
                   LoadLittleEndianWords(dst, pixelData + 2 * first, count);
                 });
  }
  return AdvResult::kSuccess;
}

bool AdvFile::PrepareDecoder(int32_t gridWidth, int32_t gridRows) {
  // The tables are large; a state for the same grid is reused as it is.
  if (!decoder_ || decoder_->wordsPerRow() != gridWidth || decoder_->rows() != gridRows) {
    decoder_.reset();
    decoder_ = libtavrinfile::Lag1Compressor::Create(gridWidth, gridRows);
  }
  return decoder_ != nullptr;
}

std::array<AdvResult, 2> AdvFile::DecodeLagarith16Pair(const std::array<PendingImage, 2>& images, AdvFrame& first,
                                                      AdvFrame& second) {
  // Both images are full 16-bit frames: the grid is the image, and each
  // decodes straight into its frame.
  if (!PrepareDecoder(static_cast<int32_t>(width_), static_cast<int32_t>(height_))) {
    return {AdvResult::kOutOfMemory, AdvResult::kOutOfMemory};
  }
  const std::array<bool, 2> decoded =
      decoder_->DecodeFramePair(images[0].data, static_cast<size_t>(images[0].bytes), first.pixels.data(),
                                images[1].data, static_cast<size_t>(images[1].bytes), second.pixels.data());
  return {decoded[0] ? AdvResult::kSuccess : AdvResult::kInvalidFrameData,
          decoded[1] ? AdvResult::kSuccess : AdvResult::kInvalidFrameData};
}

AdvResult AdvFile::DecodeLagarith16(const AdvLayout& layout, const uint8_t* payload, uint64_t payloadBytes,
                                    std::vector<uint16_t>& pixels, bool pixelsZeroed) {
  const bool byteSamples = layout.dataBits == 8;
  // The image size limit keeps both sides of the grid within int32.
  const int32_t gridWidth = static_cast<int32_t>(LagarithWordsPerRow(layout));
  const int32_t gridRows = static_cast<int32_t>(height_);
  if (!PrepareDecoder(gridWidth, gridRows)) return AdvResult::kOutOfMemory;
  const size_t wordCount = decoder_->wordCount();

  // A full-frame 16-bit layout decodes straight into the image.
  const bool direct = !byteSamples && IsFullFrame(layout, width_, height_);
  uint16_t* words = pixels.data();
  if (!direct) {
    wordBuffer_.resize(wordCount);
    words = wordBuffer_.data();
  }
  // A cut raw payload supplies only the words it holds; the decoder sets
  // the rest to 0. A malformed table decodes nothing; the caller clears the image.
  if (!decoder_->DecodeFrame(payload, static_cast<size_t>(payloadBytes), words)) return AdvResult::kInvalidFrameData;
  if (direct) return AdvResult::kSuccess;

  if (!pixelsZeroed) std::fill(pixels.begin(), pixels.end(), uint16_t{0});
  if (byteSamples) {
    PlaceSamples(pixels.data(), width_, height_, layout.regions, 2 * uint64_t{wordCount},
                 [words](uint16_t* dst, uint64_t first, size_t count) {
                   CopyPackedByteSamples(dst, words, first, count);
                 });
  } else {
    PlaceSamples(pixels.data(), width_, height_, layout.regions, wordCount,
                 [words](uint16_t* dst, uint64_t first, size_t count) {
                   std::memcpy(dst, words + first, count * sizeof(uint16_t));
                 });
  }
  return AdvResult::kSuccess;
}

uint32_t AdvFile::LargestDataLength() const {
  // The writer stores every frame as the full W x H image of 16-bit words,
  // whatever its layout; a layout's regions may hold more samples than that.
  const uint64_t imageSamples = uint64_t{width_} * height_;
  uint64_t samples = imageSamples;
  for (const AdvLayout& layout : layouts_) {
    uint64_t regionSamples = 0;
    for (const AdvRegion& region : layout.regions) {
      if (region.width > 0 && region.height > 0) {
        regionSamples += static_cast<uint64_t>(region.width) * static_cast<uint64_t>(region.height);
      }
    }
    samples = std::max(samples, regionSamples);
  }
  // Two bytes a sample; a Lagarith16 payload that does not shrink is stored
  // raw behind an 8-byte marker.
  constexpr uint64_t kRawMarkerBytes = 8;
  const uint64_t largest = kDataLengthOverhead + kRawMarkerBytes + 2 * samples;
  return static_cast<uint32_t>(std::min<uint64_t>(largest, std::numeric_limits<uint32_t>::max()));
}

bool AdvFile::RecordIsCutShort(FileAccess& access, int64_t frameOffset) {
  access.clearFailed();
  uint8_t head[kFrameHeaderBytes];
  if (!access.Seek(frameOffset) || !access.Read(head, sizeof head)) return true;
  const uint32_t dataLength = LoadUInt32(head + 21);
  if (dataLength < kDataLengthOverhead) return false;  // damaged, not cut
  uint8_t trailer[kFrameTrailerBytes];
  if (!access.Skip(int64_t{dataLength} - kDataLengthOverhead) || !access.Read(trailer, sizeof trailer)) return true;
  std::vector<AdvStatusEntry> entries;
  const AdvResult status = ReadStatusEntries(access, statusTags_, trailer[16], entries, false);
  return status.code() == AdvResult::kUnexpectedEndOfFile;
}

AdvResult AdvFile::RecoverIndex(FileAccess& access, bool fast, libtavrinfile::IRecoveryProgress* progress) {
  // Recorders write the frame records right after the system metadata table.
  libtavrinfile::AdvIndexRecovery recovery(recoveryTrace_, LargestDataLength(), progress);
  std::vector<AdvIndexEntry> found = recovery.Scan(access, systemMetadataOffset, fast);
  if (recovery.cancelled()) {
    // Nothing of the scan is used: the index stays what it was.
    access.clearFailed();
    return AdvResult::kCancelled;
  }
  // A recording that stopped mid-frame ends in a record that cannot be read;
  // it is left out rather than offered as a frame that fails on every read.
  // Anything a scan took from inside that record goes with it.
  while (!found.empty() && RecordIsCutShort(access, found.back().frameOffset)) {
    recoveryTrace_.Print("- image # %d at offset = %lld is cut short; left out\n", static_cast<int>(found.size() - 1),
                         static_cast<long long>(found.back().frameOffset + 4));
    found.pop_back();
  }
  access.clearFailed();
  mainIndexPosition = 0;
  calibrationIndexPosition = 0;
  mainIndex_ = std::move(found);
  mainStream.frameCount = static_cast<uint32_t>(mainIndex_.size());
  return AdvResult::kSuccess;
}

AdvResult AdvFile::WriteHeader(FileAccess& target) {
  try {
    writer_ = std::make_unique<AdvWriter>(*this, compress_);
  } catch (const std::bad_alloc&) {
    writer_.reset();
    return AdvResult::kOutOfMemory;
  }
  return writer_->WriteHeader(target);
}

AdvResult AdvFile::WriteFrame(FileAccess& target) {
  if (!writer_ || !currentFrame_) return AdvResult::kInvalidFrameData;
  return writer_->WriteFrame(target, *currentFrame_);
}

AdvResult AdvFile::WriteFrame(FileAccess& target, const AdvFrame& frame) {
  if (!writer_) return AdvResult::kInvalidFrameData;
  return writer_->WriteFrame(target, frame);
}

AdvResult AdvFile::WriteIndex(FileAccess& target) {
  if (!writer_) return AdvResult::kInvalidFrameData;
  const AdvResult result = writer_->WriteIndex(target, source_);
  writer_.reset();
  return result;
}

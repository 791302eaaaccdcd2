#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AdvFrame.h"
#include "AdvResult.h"
#include "AdvTagList.h"
#include "RecoveryTrace.h"

class AdvWriter;
class FileAccess;
namespace libtavrinfile {
class IRecoveryProgress;
class Lag1Compressor;
}

struct AdvStream {
  std::string name;
  uint32_t frameCount = 0;
  int64_t value1 = 0;
  uint32_t value2 = 0;
  int64_t value3 = 0;
};

struct AdvRegion {
  int32_t top = 0;
  int32_t left = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct AdvLayout {
  uint8_t id = 0;
  uint8_t layoutByte = 0;
  uint8_t dataBits = 0;
  libtavrinfile::AdvTagList tags;
  std::vector<AdvRegion> regions;
  bool lagarith16 = false;
  bool quickLz = false;
};

struct AdvStatusTag {
  std::string name;
  uint8_t type = 0;
};

struct AdvIndexEntry {
  int64_t elapsed = 0;  // 100 ns units since the stream's first frame
  int64_t frameOffset = 0;
  // Bytes of the frame record from its magic on: as written by our writer,
  // up to the next record found by a recovery scan (to the end of the file
  // for the last one), whatever a recorder stored.
  uint32_t byteCount = 0;
  uint32_t selected = 0;  // used by the writer only
};

// An ADV file as parsed: header, image geometry, layouts, status tag list,
// metadata, the two frame indexes and the frame read last.
class AdvFile {
 public:
  // Largest image accepted (pixels); anything above is refused with code 11
  // before allocating.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;
  // Most regions of interest a layout holds; a larger "ROI-COUNT" is cut to
  // this many (region numbers at or above it are ignored like any region
  // number beyond the count), so a forged count cannot exhaust memory.
  static constexpr int32_t kMaxRegionsPerLayout = 4096;

  AdvFile();
  AdvFile(const AdvFile&) = delete;
  AdvFile& operator=(const AdvFile&) = delete;
  virtual ~AdvFile();

  // Parses everything but the frames. `access` must be open; it is remembered
  // as the source but not owned. An index table that begins at or runs past
  // the end of the file reads as missing (code 10), like an offset of 0.
  AdvResult ReadHeader(FileAccess& access);
  // Reads frame `frameIndex` (0-based) of the main stream into a new current
  // frame, which stays current even when the read fails.
  AdvResult ReadFrame(FileAccess& access, int32_t frameIndex);
  // Reads two frames of the main stream (0-based indexes) into `frames`, with
  // the results two ReadFrame calls would give, one per frame. A frame
  // already in place lends its pixel buffer, as RecycleFrame does. Two
  // Lagarith16 images decode side by side on this thread, in about two
  // thirds of the time of two reads. The current frame is left alone.
  std::array<AdvResult, 2> ReadFramePair(FileAccess& access, std::array<int32_t, 2> frameIndexes,
                                         std::array<std::unique_ptr<AdvFrame>, 2>& frames);

  // A reader of the same file for another thread: the parsed header, layouts,
  // tags and both indexes copied (a rebuilt index included, which exists only
  // in memory), with `access` (open on the same file) as its source and its
  // own frame and decoder state. Nothing is read from the file.
  std::unique_ptr<AdvFile> CopyForReading(FileAccess& access) const;
  // An ADV description of frames that come from another format: `frameCount`
  // full 16-bit images in one uncompressed layout (number 1), with the given
  // tags and no status values, for AdvWriter to write them as ADV. No file
  // is behind it: frames are written through it, never read.
  static std::unique_ptr<AdvFile> DescribeFrames(uint32_t width, uint32_t height, uint8_t bitsPerPixel,
                                                 uint32_t frameCount, libtavrinfile::AdvTagList imageTags,
                                                 libtavrinfile::AdvTagList systemMetadata);
  // Hands the current frame to the caller; the reader then has none.
  std::unique_ptr<AdvFrame> TakeCurrentFrame() { return std::move(currentFrame_); }
  // Gives back a frame taken earlier: the next ReadFrame reuses its pixel
  // buffer instead of allocating one.
  void RecycleFrame(std::unique_ptr<AdvFrame> spent) { currentFrame_ = std::move(spent); }

  // Rebuilds the main index of a file whose header parse stopped at code 10
  // by scanning `access` for frame records (fast: skip each record's pixel
  // data by its data length; slow: examine every byte). Trailing records cut
  // short by the end of the file are left out. Code 0, and the number of
  // frames found becomes the frame count; code kCancelled when `progress`
  // (optional, not owned) cancelled the scan, and then the index, the frame
  // count and the index positions are as before.
  AdvResult RecoverIndex(FileAccess& access, bool fast, libtavrinfile::IRecoveryProgress* progress = nullptr);
  // Largest data length a frame record of this file's layouts can carry;
  // the fast recovery does not trust a longer one.
  uint32_t LargestDataLength() const;
  // Where RecoverIndex writes its progress traces: the library's log unless
  // a stream is set (null silences them).
  void setRecoveryTrace(std::FILE* trace) { recoveryTrace_ = trace; }

  // Writing a copy into `target` (opened for writing): the header and tables,
  // then the current frame once per frame of the selected range, then the
  // index. The main index entries whose selected flag is set when
  // WriteHeader is called make up the new index; this AdvFile keeps
  // describing its own file throughout. Code 13 on a write error.
  AdvResult WriteHeader(FileAccess& target);
  AdvResult WriteFrame(FileAccess& target);
  // Writes `frame` (read from this file) instead of the current frame.
  AdvResult WriteFrame(FileAccess& target, const AdvFrame& frame);
  AdvResult WriteIndex(FileAccess& target);

  // Empty when a frame of this file's image size can be read; otherwise why
  // not (more pixels than kMaxPixels). Whatever sizes buffers by the image
  // asks first: a damaged header can claim any size.
  std::string FrameSizeProblem() const;

  uint32_t frameCount() const { return mainStream.frameCount; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<AdvLayout>& layouts() const { return layouts_; }
  const libtavrinfile::AdvTagList& imageTags() const { return imageTags_; }
  const std::vector<AdvStatusTag>& statusTags() const { return statusTags_; }
  const libtavrinfile::AdvTagList& systemMetadata() const { return systemMetadata_; }
  std::vector<AdvIndexEntry>& mainIndex() { return mainIndex_; }
  const std::vector<AdvIndexEntry>& mainIndex() const { return mainIndex_; }
  const std::vector<AdvIndexEntry>& calibrationIndex() const { return calibrationIndex_; }
  AdvFrame* currentFrame() const { return currentFrame_.get(); }
  FileAccess* source() const { return source_; }
  bool compress() const { return compress_; }
  void setCompress(bool compress) { compress_ = compress; }

  // Header values, public for the writer, the tools and the tests.
  uint8_t version = 0;
  uint32_t rsvd1 = 0;
  int64_t indexTableOffset = 0;
  int64_t systemMetadataOffset = 0;
  int64_t trailingTableOffset = 0;
  AdvStream mainStream;
  AdvStream calibrationStream;
  int64_t imageSectionOffset = 0;
  int64_t statusSectionOffset = 0;
  uint8_t imageSectionVersion = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t statusSectionVersion = 0;
  int64_t statusSectionValue = 0;
  int64_t mainIndexPosition = 0;
  int64_t calibrationIndexPosition = 0;

 private:
  void ResetHeader();
  AdvResult ParseHeader(FileAccess& access);
  AdvResult ReadStreamHeaders(FileAccess& access);
  AdvResult ReadSectionHeaders(FileAccess& access);
  AdvResult ReadImageSection(FileAccess& access);
  AdvResult ReadStatusSection(FileAccess& access);
  AdvResult ReadSystemMetadata(FileAccess& access);
  AdvResult ReadIndexTable(FileAccess& access);
  // A frame record read but for its image, whose stored data waits in a
  // record buffer.
  struct PendingImage {
    const AdvLayout* layout = nullptr;
    const uint8_t* data = nullptr;
    uint64_t bytes = 0;
    bool pixelsZeroed = false;
    bool direct = false;  // a full-frame 16-bit layout: decodes into the image
    bool DecodesAsPairWith(const PendingImage& other) const;
  };
  AdvResult ParseFrame(FileAccess& access, AdvFrame& frame, std::vector<uint16_t>& recycledPixels);
  // Reads the record of frame.frameIndex into record buffer `bufferIndex`
  // (0 or 1) and sizes the image; the status values' result goes to
  // `statusResult`, the image is left pending. A failure here leaves no
  // image to build.
  AdvResult ReadRecord(FileAccess& access, AdvFrame& frame, std::vector<uint16_t>& recycledPixels,
                       size_t bufferIndex, PendingImage& image, AdvResult& statusResult);
  // The frame's result once its image is built: a rejected image is cleared
  // and its code wins over that of the status values.
  static AdvResult FinishImage(AdvFrame& frame, AdvResult built, AdvResult statusResult);
  // Builds a pending image on its own and finishes the frame.
  AdvResult BuildPendingImage(AdvFrame& frame, const PendingImage& image, AdvResult statusResult);
  AdvResult BuildImage(const AdvLayout& layout, const uint8_t* pixelData, uint64_t pixelBytes,
                       std::vector<uint16_t>& pixels, bool pixelsZeroed);
  AdvResult DecodeLagarith16(const AdvLayout& layout, const uint8_t* payload, uint64_t payloadBytes,
                             std::vector<uint16_t>& pixels, bool pixelsZeroed);
  std::array<AdvResult, 2> DecodeLagarith16Pair(const std::array<PendingImage, 2>& images, AdvFrame& first,
                                                AdvFrame& second);
  // False when the decoder state for the grid cannot be made.
  bool PrepareDecoder(int32_t gridWidth, int32_t gridRows);
  uint32_t LagarithWordsPerRow(const AdvLayout& layout) const;
  uint8_t* RecordBuffer(size_t which, uint64_t size);
  // True when the record at `frameOffset` ends past the end of the file.
  bool RecordIsCutShort(FileAccess& access, int64_t frameOffset);

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<AdvLayout> layouts_;
  libtavrinfile::AdvTagList imageTags_;
  std::vector<AdvStatusTag> statusTags_;
  libtavrinfile::AdvTagList systemMetadata_;
  std::vector<AdvIndexEntry> mainIndex_;
  std::vector<AdvIndexEntry> calibrationIndex_;
  bool compress_ = false;
  std::unique_ptr<AdvFrame> currentFrame_;
  FileAccess* source_ = nullptr;  // not owned
  std::unique_ptr<libtavrinfile::Lag1Compressor> decoder_;
  // Reused across frames: the stored record bodies (two for a pair) and the
  // decoded words.
  std::array<std::unique_ptr<uint8_t[]>, 2> recordBuffers_;
  std::array<uint64_t, 2> recordBufferSizes_{};
  std::vector<uint16_t> wordBuffer_;
  libtavrinfile::RecoveryTrace recoveryTrace_ = libtavrinfile::RecoveryTrace::ToLog();
  std::unique_ptr<AdvWriter> writer_;  // between WriteHeader and WriteIndex
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AdvFile.h"

class FileAccess;
namespace libtavrinfile {
class Lag1Compressor;
}

// Writes a new ADV file from a parsed one: the same header values, layouts,
// tags, status tags and metadata, the selected main frames re-encoded
// (uncompressed or Lagarith16), the calibration records copied as they are,
// and a fresh index table. It works on its own copy of the index, so the
// source AdvFile still describes the source file after writing.
//
// A calibration record keeps its stored payload, so it must name a layout
// that still describes that payload. Where the copy's layout of the same
// number encodes differently (8-bit samples made 16-bit, regions dropped,
// another compression), the source layout is written once more, as it was
// read, after the copy's own layouts, and the record names that one. The
// records stay byte for byte what they were (only that number changes),
// which no decoding and re-encoding could promise for every record a
// recorder writes. Layout numbers are one byte: a record whose layout finds
// no room among 255 is left out, like a record that cannot be read whole.
class AdvWriter {
 public:
  // Copies the source's main index with its selected flags as they are now.
  AdvWriter(const AdvFile& source, bool compress);
  AdvWriter(const AdvWriter&) = delete;
  AdvWriter& operator=(const AdvWriter&) = delete;
  virtual ~AdvWriter();

  // Selects exactly the main frames first..last (0-based, inclusive).
  void SelectRange(uint32_t first, uint32_t last);
  // For a source made by AdvFile::DescribeFrames: every frame goes into its
  // one layout whatever layout number it carries, and its index entry's
  // elapsed time is taken from its start time, relative to the first frame
  // written.
  void TakeFramesFromOtherFormat() { otherFormat_ = true; }

  AdvResult WriteHeader(FileAccess& target);
  // Writes `frame` as main frame `frame.frameIndex`.
  AdvResult WriteFrame(FileAccess& target, const AdvFrame& frame);
  // Copies the calibration records from `calibrationSource` (the file the
  // source was read from; may be null) and writes the index table and the
  // trailing table.
  AdvResult WriteIndex(FileAccess& target, FileAccess* calibrationSource);

  // Data bits a written layout declares: frames are always written as full
  // 16-bit images, so byte-sample layouts become 16-bit.
  static uint8_t WrittenDataBits(const AdvLayout& layout, bool compress);

 private:
  void WriteLayout(FileAccess& target, const AdvLayout& layout);
  static void WriteLayoutAsRead(FileAccess& target, const AdvLayout& layout);
  // Whether records stored in `layout` decode alike through the layout
  // written in its place.
  bool WrittenAlike(const AdvLayout& layout) const;
  // Fills calibrationLayoutNumbers_ and keptLayouts_ from the layouts that
  // the calibration records name.
  void PlanCalibrationLayouts();
  std::vector<AdvIndexEntry> CopyCalibrationRecords(FileAccess& target, FileAccess& source);
  static void WriteEntries(FileAccess& target, const std::vector<AdvIndexEntry>& entries);

  const AdvFile& source_;
  bool compress_;
  bool otherFormat_ = false;
  bool anyFrameWritten_ = false;
  int64_t firstStartTimestamp_ = 0;
  std::vector<AdvIndexEntry> mainIndex_;
  std::vector<bool> written_;
  std::unique_ptr<libtavrinfile::Lag1Compressor> encoder_;
  int64_t indexOffsetField_ = 0;
  int64_t metadataOffsetField_ = 0;
  int64_t trailingOffsetField_ = 0;
  int64_t mainCountField_ = 0;
  int64_t calibrationCountField_ = 0;
  int64_t imageOffsetField_ = 0;
  int64_t statusOffsetField_ = 0;
  // Indexed by a source layout number (1-based): the layout number a copied
  // calibration record stored in that layout gets, 0 when the copy has no
  // layout that decodes it.
  std::vector<uint8_t> calibrationLayoutNumbers_;
  // Positions in the source's layout list of the layouts written again as
  // they were read, in the order they follow the copy's own layouts.
  std::vector<size_t> keptLayouts_;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AdvFrame.h"
#include "FitsImageHeader.h"

namespace libtavrinfile {

// Reads FITS recordings as 16-bit mono frames, top row first: a 2-D image
// (one frame), a cube (NAXIS3 frames), or a numbered series of 2-D images
// (see FitsSeriesFinder), one frame a file.
//
// - BITPIX 8 and 16 are read exactly, with BZERO (32768 for unsigned 16-bit
//   data); other BITPIX values and scaled data are refused.
// - FITS stores the bottom row first; ROWORDER = 'TOP-DOWN' says the file
//   stores the top row first instead.
// - Times: DATE-OBS (or DATE-BEG) is the start, EXPTIME (or EXPOSURE, or
//   DATE-END minus the start) the exposure; a cube's frame k starts at
//   DATE-OBS + k x EXPTIME. The mid-exposure time is DATE-AVG for a single
//   image that has it, otherwise start + exposure / 2; 0 when unknown.
//
// cfitsio parses the headers; the pixels are read with positional reads, so
// that readers on several threads each keep their own file handle and cubes
// past 4 GiB are reached. Nothing throws: Open returns null with the reason.
class FitsReader {
 public:
  struct Layout {
    std::vector<std::string> files;  // one per frame for a series
    FitsImageHeader first;           // the header of files[0]
    uint32_t frameCount = 0;
    bool series = false;
    bool hasFrameTimes = false;
    std::vector<std::string> notes;
  };

  // Whether a 2-D image opens the numbered series it starts, or alone.
  enum class Series { kFind, kThisFileOnly };

  // Null when the file is not a FITS recording this reader takes; `error`
  // then says why.
  static std::unique_ptr<FitsReader> Open(const std::string& path, std::string& error,
                                          Series series = Series::kFind);
  // A reader of the same recording with its own file handle, for another
  // thread; the headers are not parsed again.
  std::unique_ptr<FitsReader> Reopen(std::string& error) const;

  FitsReader(const FitsReader&) = delete;
  FitsReader& operator=(const FitsReader&) = delete;
  ~FitsReader();

  uint32_t Width() const { return layout_->first.width; }
  uint32_t Height() const { return layout_->first.height; }
  uint32_t BitDepth() const { return static_cast<uint32_t>(layout_->first.bitpix); }
  uint32_t FrameCount() const { return layout_->frameCount; }
  bool HasFrameTimes() const { return layout_->hasFrameTimes; }
  // The cards of the first file's image header, in order.
  const std::vector<std::pair<std::string, std::string>>& HeaderEntries() const { return layout_->first.cards; }
  const std::vector<std::string>& Notes() const { return layout_->notes; }
  // The files of the recording: one, or a series' files in frame order.
  const std::vector<std::string>& Files() const { return layout_->files; }

  // Reads frame `index` (from 0). A series file whose image differs in size
  // or BITPIX from the first file fails with the reason. Times are 0 when
  // unknown (HasFrameTimes, or a series file without a date).
  bool ReadFrame(uint32_t index, AdvFrame& out, std::string& error);

 private:
  explicit FitsReader(std::shared_ptr<const Layout> layout);
  bool UseFile(size_t file, std::string& error);
  bool ReadAt(int64_t offset, void* buffer, size_t size, std::string& error) const;

  std::shared_ptr<const Layout> layout_;
  int fd_ = -1;
  size_t openFile_ = 0;
  FitsImageHeader current_;  // the header of the open file
  std::vector<uint8_t> scratch_;
};

}  // namespace libtavrinfile

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IFileWriterAttributesProvider.h"

namespace libtavrinbase {
class UtcTime;
}

class AdvFrame;

namespace libtavrinfile {

class IFramePreprocessor;
class IFrameSource;
class IRecording;

// One export run: reads a range of frames of a recording one per
// ExportNextFrame call, turns each into the target's pixel form and hands it
// to the target's writer. One subclass per target format.
//
// Calling order: construct; SetPixelMapping (16-bit targets); Start;
// ExportNextFrame until it returns non-zero; destroy. The target is replaced
// only when the range is complete: until then the frames go to a partial file
// beside it, and destroying a strategy that has not finished (a stopped or
// failed export) removes that file and leaves the target as it was.
//
// Result codes are Windows-style 32-bit values: 0 success, negative failure
// (kAccessDenied, kFail, kInvalidArgument, kOutOfMemory, or the MP4
// encoder's own code), and ExportNextFrame's 1 when the range is complete.
// Nothing is thrown; after a failure LastErrorText() says what went wrong.
//
// As attribute provider the strategy supplies the header texts of the SER
// and FITS writers from the source's metadata and current frame.
class AdvExportStrategy : public IFileWriterAttributesProvider {
 public:
  static constexpr int32_t kSuccess = 0;
  static constexpr int32_t kRangeComplete = 1;
  static constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005u);
  static constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
  static constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
  static constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);

  // The frame interval assumed when the source cannot tell (one frame, an
  // unreadable frame, timestamps that do not increase).
  static constexpr int64_t kDefaultFrameIntervalUs = 100000;
  // 2010-01-01 00:00:00 in ticks (100 ns units since 0001-01-01).
  static constexpr uint64_t kTicksAt2010 = 633979008000000000ull;

  AdvExportStrategy();
  AdvExportStrategy(const AdvExportStrategy&) = delete;
  AdvExportStrategy& operator=(const AdvExportStrategy&) = delete;
  ~AdvExportStrategy() override;

  // OBSERVER, INSTRUME, TELESCOP and OBJECT from the source's identity
  // (IRecording::Identity; empty when missing) and IMAGETYP "Light Frame".
  // Only these five keys are set.
  void FillAttributes(WriterAttributes& attributes) override;
  // Of the frame being exported: EXPTIME ("%d.%09d" seconds); DATE-OBS, the
  // start time, DATE-END, start plus exposure, and DATE-AVG, the
  // mid-exposure time when the frame has one, each as
  // "YYYY-MM-DDThh:mm:ss.ssssss" (UTC, rounded to the microsecond); every
  // timestamp has its date, DATE-END is left out only when the sum passes
  // the last one.
  void FillFrameAttributes(WriterAttributes& attributes) override;
  // A time in the form of DATE-OBS.
  static std::string FitsDate(const libtavrinbase::UtcTime& time);

  // The 16-bit mapping of the SER and FITS targets, built by Start: value v
  // becomes min(65535, offset + (v * gain + 32768) / 65536). The defaults
  // (0, 65535) map v to v up to 32768 and to v - 1 above.
  virtual void SetPixelMapping(uint16_t offset, uint16_t gain);
  // Every value maps to itself (a gain of 65536, which SetPixelMapping
  // cannot express): for exports that keep the recorded values.
  void SetIdentityPixelMapping();

  // Where Start has the frames read: 0 (the default) reads each frame
  // through the source on the calling thread when ExportNextFrame needs it;
  // otherwise a FramePipeline with that many worker threads (each with its
  // own reader of the recording) reads and decodes the range ahead. The
  // source is then only used on the calling thread, as before.
  void SetReadAheadWorkers(uint32_t workers) { readAheadWorkers_ = workers; }

  // Prepares the export of frames firstFrame..lastFrame (counted from 1,
  // inclusive) of `source` (not owned; read on the calling thread, and
  // opened again by read-ahead workers) and opens the target. The
  // preprocessor (not owned) renders the AVI and MP4 frames. A target that
  // is one of the source's files is refused before anything is written.
  [[nodiscard]] virtual int32_t Start(IRecording& source, const std::string& targetPath, uint32_t firstFrame,
                                      uint32_t lastFrame, IFramePreprocessor* preprocessor, int32_t timeScale);
  // 0: a frame was written; 1: the range is complete and the target
  // finished; negative: failure (a frame that cannot be read is retried by
  // the next call).
  [[nodiscard]] virtual int32_t ExportNextFrame();
  // True when the last ExportNextFrame failed because its source frame
  // could not be read (not because of the target).
  bool FrameUnreadable() const { return frameUnreadable_; }
  // Leaves out the frame that ExportNextFrame failed to read: the next call
  // goes on with the frame after it. Does nothing unless FrameUnreadable(). Frame times stay relative to the first
  // frame actually exported.
  void SkipFrame();

  // Frame indexes counted from 0, for progress displays.
  uint32_t FirstFrame() const { return firstFrame_; }
  uint32_t CurrentFrame() const { return currentFrame_; }
  uint32_t LastFrame() const { return lastFrame_; }
  // Times of the frame exported last, in 100 ns units.
  int64_t FirstStartTime() const { return firstStartTime_; }
  int64_t RelativeEndTime() const { return relativeEndTime_; }
  int64_t ExposureTime() const { return exposureTime_; }
  int32_t TimeScale() const { return timeScale_; }
  // What the mapping table gives for `value` (after Start).
  uint16_t MappedValue(uint16_t value) const { return pixelMap_ != nullptr ? pixelMap_[value] : value; }

  const std::string& LastErrorText() const { return lastErrorText_; }

  // A frame's start timestamp (ns since 2010) as ticks.
  static uint64_t Ticks(int64_t startTimestamp);

 protected:
  virtual int32_t OpenTarget() = 0;
  virtual int32_t WriteFrame() = 0;
  virtual int32_t Finish() = 0;
  // True when writing the target would overwrite the source file.
  virtual bool TargetIsSource() const;

  // The source's mean frame interval in microseconds over the whole file,
  // from the times of its first and last frames (mid-exposure, or the start
  // where the format stores no mid-exposure time); kDefaultFrameIntervalUs
  // when it cannot be measured or is not positive.
  int64_t AverageFrameIntervalUs();
  // The time a frame is placed at: mid-exposure, or the start where the
  // format stores no mid-exposure time (SER).
  int64_t FrameTime(const AdvFrame& frame) const;

  IRecording& Source() const { return *source_; }
  // Whether `path` names one of the files the source reads (links and other
  // names of them included).
  bool IsSourceFile(const std::string& path) const;
  const std::string& TargetPath() const { return targetPath_; }
  IFramePreprocessor* Preprocessor() const { return preprocessor_; }
  uint32_t Width() const;
  uint32_t Height() const;
  // The frame being exported (read through the frame source, not
  // necessarily the reader's current frame), checked to hold width x height
  // pixels.
  const AdvFrame* ExportedFrame() const;
  uint64_t ExportedFrameTicks() const;
  // Width x height x 4 bytes, allocated once by Start.
  uint32_t* FrameBuffer() { return frameBuffer_.data(); }
  uint16_t* FrameBuffer16() { return reinterpret_cast<uint16_t*>(frameBuffer_.data()); }
  bool IdentityMapping() const { return identityMapping_; }
  // Each of `count` values through the mapping table: one lookup a pixel
  // (a plain copy for the identity mapping).
  void MapPixels(const uint16_t* source, uint16_t* target, size_t count) const;

  // Records why the export failed and returns `code`.
  int32_t Fail(int32_t code, const std::string& text);

 private:
  void BuildPixelMap();
  int32_t CheckRange(uint32_t firstFrame, uint32_t lastFrame) const;
  int32_t ExportOneFrame();
  int32_t OpenFrameSource();

  IFramePreprocessor* preprocessor_ = nullptr;  // not owned
  IRecording* source_ = nullptr;  // not owned
  // Device and inode of every source file, taken at Start.
  std::vector<std::pair<uint64_t, uint64_t>> sourceFileIds_;
  std::string targetPath_;
  uint32_t firstFrame_ = 0;
  uint32_t currentFrame_ = 0;
  uint32_t lastFrame_ = 0;
  int32_t timeScale_ = 1;
  int64_t firstStartTime_ = 0;
  int64_t relativeEndTime_ = 0;
  int64_t exposureTime_ = 0;
  std::vector<uint32_t> frameBuffer_;
  std::unique_ptr<uint16_t[]> pixelMap_;
  uint16_t mapOffset_ = 0;
  uint16_t mapGain_ = 65535;
  bool identityMapping_ = false;
  uint32_t readAheadWorkers_ = 0;
  std::unique_ptr<IFrameSource> frameSource_;
  const AdvFrame* exportedFrame_ = nullptr;  // owned by frameSource_
  bool anyFrameExported_ = false;
  bool frameUnreadable_ = false;
  bool started_ = false;
  bool finished_ = false;
  std::string lastErrorText_;
};

}  // namespace libtavrinfile

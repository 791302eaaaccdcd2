#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ExportRequest.h"


namespace libtavrinfile {

class AdvExportStrategy;
class ExportRenderer;
class IRecording;

// One export of a request, the same for the program's dialog and the
// command-line tool: it checks the settings, opens the source with a reader
// and file handle of its own (the player's reader is never shared), settles
// the levels, picks the format's strategy, reads ahead for every format and
// writes the target durably (a partial file beside it, put in place only
// when the range is complete).
//
// Calling order: construct; Start; Step until it returns non-zero. Cancel,
// or destroying a run that has not completed, removes the partial file and
// leaves the target as it was. Nothing is thrown; the codes are those of
// AdvExportStrategy (0 on, 1 complete, negative failed).
class ExportRun {
 public:
  // The setting a refused request got wrong, so that a front end can point
  // at its control.
  enum class Setting { kNone, kFirstFrame, kLastFrame, kTimeScale, kBitRate, kLevels };
  struct Refusal {
    Setting setting = Setting::kNone;
    std::string text;
    bool refused() const { return setting != Setting::kNone; }
  };

  // The share of the counted pixels that the player's preset for a newly
  // opened file keeps between black and white.
  static constexpr double kNewFilePercentile = 99.8;

  explicit ExportRun(ExportRequest request);
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  ~ExportRun();

  // The settings against a source of frameCount frames, in the order a user
  // is told about them: range, time scaling, bit rate, levels. Levels taken
  // from the preset are checked by Start once they are known.
  static Refusal Check(const ExportRequest& request, uint32_t frameCount);

  // Opens the source, checks the request, settles the levels, opens the
  // target and starts reading ahead. Negative on failure: Refused() then says
  // which setting was wrong, ErrorText() always says why.
  [[nodiscard]] int32_t Start();
  // The same with a recording the caller has opened already (the request's
  // source path is then not opened again): the tool opens it once to word
  // its own refusals, and an ADV index it rebuilt in memory stays in use.
  // The run reads it from here on; it must not be null.
  [[nodiscard]] int32_t Start(std::unique_ptr<IRecording> source);
  // Exports the next frame. 0: a frame was written or, with skipDamaged, a
  // frame that cannot be read was left out; 1: the range is complete and the
  // target in place; negative: the export failed (a frame that cannot be read
  // ends it unless skipDamaged).
  [[nodiscard]] int32_t Step();
  // Ends the run; the target stays as it was.
  void Cancel();

  bool Running() const { return strategy_ != nullptr; }
  const Refusal& Refused() const { return refusal_; }
  const std::string& ErrorText() const { return errorText_; }
  // Frames of the range, and those handled so far (written or left out).
  uint32_t FramesTotal() const { return framesTotal_; }
  uint32_t FramesDone() const;
  uint32_t FramesWritten() const;
  // The frames left out (counted from 1) and why.
  const std::vector<uint32_t>& SkippedFrames() const { return skipped_; }
  const std::vector<std::string>& SkipReasons() const { return skipReasons_; }
  const ExportRequest& Request() const { return request_; }
  // The frames of the source, once Start has opened it.
  uint32_t SourceFrameCount() const;

 private:
  int32_t Fail(int32_t code, const std::string& text);
  int32_t Refuse(Setting setting, const std::string& text);
  int32_t OpenSource();
  int32_t CheckSource();
  // Cancel, and forgets what an earlier start said.
  void Reset();
  int32_t StartWithSource();
  int32_t SettleLevels(uint32_t first, uint32_t last);
  std::unique_ptr<AdvExportStrategy> CreateStrategy() const;
  bool Rendered() const;

  ExportRequest request_;
  std::unique_ptr<IRecording> reader_;
  std::unique_ptr<ExportRenderer> renderer_;
  std::unique_ptr<AdvExportStrategy> strategy_;
  int32_t black_ = 0;
  int32_t white_ = 65535;
  uint32_t framesTotal_ = 0;
  std::vector<uint32_t> skipped_;
  std::vector<std::string> skipReasons_;
  Refusal refusal_;
  std::string errorText_;
};

}  // namespace libtavrinfile

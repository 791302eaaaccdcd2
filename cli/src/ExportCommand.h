#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace libtavrinfile {
class ExportRun;
struct ExportRequest;
}  // namespace libtavrinfile

// What `tavrin export` was asked to do.
struct ExportOptions {
  std::string path;
  std::string format;  // adv, ser, fits, avi or mp4
  std::string output;  // for fits a pattern with "[FRAMENR]"
  std::optional<uint32_t> first;  // 1-based, inclusive; default 1
  std::optional<uint32_t> last;   // default the frame count
  bool compress = false;          // adv: Lagarith16
  std::optional<int32_t> bitRateKbit;  // mp4, default 5000
  std::optional<int32_t> timeScale;    // mp4, default 1
  std::optional<int32_t> black;        // levels, see ExportCommand
  std::optional<int32_t> white;
  bool overflow = false;  // avi, mp4: overflow colours
  bool skipDamaged = false;  // leave out unreadable frames instead of failing
  // Reading threads: 0 one per core, 1 reads on the writing thread (no
  // read-ahead; kept to measure the difference).
  uint32_t threads = 0;
};

// `tavrin export FILE --format F -o TARGET`: exports a frame range through
// the library's ExportRun, as the export dialog does, so that both write the
// same bytes for the same settings.
//
// --black/--white: for avi and mp4 the rendering's levels (by default the
// 99.8 percentile of the first exported frame, as the player sets them for a
// newly opened file); for ser and fits the 16-bit mapping with offset black
// and gain white - black; without them ser and fits keep the recorded values.
//
// Frames are read and decoded ahead by a FramePipeline on worker threads
// (one per core); converting and writing stays on this thread. An
// unreadable frame ends the export with its reason unless skipDamaged is
// set: then it is left out, named on `err` and listed in the JSON
// ("frames_skipped", numbers counted from 1).
class ExportCommand {
 public:
  explicit ExportCommand(ExportOptions options) : options_(std::move(options)) {}

  // A usage problem of the option combination (an option that does not
  // apply to the format, levels out of order), or empty.
  std::string UsageProblem() const;

  // Exit status: 0 when every frame was exported, 1 on any failure (with a
  // message on `err`).
  int Run(std::ostream& out, std::ostream& err) const;

 private:
  libtavrinfile::ExportRequest Request() const;
  uint32_t ReadAheadWorkers() const;
  // Runs the export to its end with a progress bar: 0 on success, else the
  // failure code.
  int32_t ExportFrames(libtavrinfile::ExportRun& run, std::ostream& err) const;
  // The written target's size over the source files' together; none when a
  // size cannot be had.
  std::optional<double> SizeRatio(const std::vector<std::string>& sourceFiles) const;
  // "OUT is 41.2 % of SOURCE (lossless)".
  std::string SizeRatioText(double ratio, const std::vector<std::string>& sourceFiles, bool whole) const;

  ExportOptions options_;
};

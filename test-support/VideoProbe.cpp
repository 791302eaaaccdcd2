/*
 * Wraps ffprobe and ffmpeg command lines around ShellCommand and always quotes the path. Probe and
 * DecodeRgb discard standard error because their output is parsed, while ProbeVideoEntries merges
 * it so a failure's messages reach the caller.
 */
#include "VideoProbe.h"

namespace tavrintest {

ProbeResult Probe(const std::string& path) {
  ProbeResult result;
  const ShellCommand::Output run =
      ShellCommand::Run("ffprobe -v error -count_frames -show_streams -show_format -of json " + ShellCommand::Quoted(path),
                        ShellCommand::Errors::kDiscarded);
  result.exitCode = run.status;
  // Parsing with exceptions off turns malformed output into a discarded JSON value instead of
  // throwing; when ffprobe fails, info stays null.
  if (result.exitCode == 0) result.info = nlohmann::json::parse(run.text, nullptr, false);
  return result;
}

ShellCommand::Output ProbeVideoEntries(const std::string& path, const std::string& entries) {
  return ShellCommand::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
                           " -of default=noprint_wrappers=1 " + ShellCommand::Quoted(path));
}

std::vector<uint8_t> DecodeRgb(const std::string& path) {
  const ShellCommand::Output run = ShellCommand::Run(
      "ffmpeg -v error -i " + ShellCommand::Quoted(path) + " -map 0:v:0 -f rawvideo -pix_fmt rgb24 -",
      ShellCommand::Errors::kDiscarded);
  if (run.status != 0) return {};
  // The raw rgb24 stream has no separators between frames: each frame is width * height * 3 bytes,
  // one after another.
  return std::vector<uint8_t>(run.text.begin(), run.text.end());
}

}  // namespace tavrintest

#pragma once

// Test support for the video writers: a scratch folder, and FFmpeg's own
// command-line tools as the independent readers of the files written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrintest {

// A fresh folder under the system temp directory, removed with its contents.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct ProbeResult {
  int exitCode = -1;
  nlohmann::json info;  // ffprobe's JSON: "streams" (frames counted) and "format"
};

// ffprobe of `path` with every frame decoded and counted.
ProbeResult Probe(const std::string& path);

// Every frame of the file's first video stream decoded by ffmpeg as RGB
// (three bytes a pixel), frame after frame, rows top first. Empty when
// ffmpeg fails.
std::vector<uint8_t> DecodeRgb(const std::string& path);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace tavrintest

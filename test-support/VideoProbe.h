#pragma once

// FFmpeg's own command-line tools as the independent readers of the video
// files written (SER, AVI, MP4).

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ShellCommand.h"

namespace tavrintest {

struct ProbeResult {
  int exitCode = -1;
  nlohmann::json info;  // ffprobe's JSON: "streams" (frames counted) and "format"
};

// ffprobe of `path` with every frame decoded and counted.
ProbeResult Probe(const std::string& path);

// ffprobe's `entries` (as -show_entries takes them, e.g.
// "stream=width,height,nb_read_frames") of the first video stream with every
// frame decoded and counted, one "key=value" line each; ffprobe's messages
// follow when it fails.
ShellCommand::Output ProbeVideoEntries(const std::string& path, const std::string& entries);

// Every frame of the file's first video stream decoded by ffmpeg as RGB
// (three bytes a pixel), frame after frame, rows top first. Empty when
// ffmpeg fails.
std::vector<uint8_t> DecodeRgb(const std::string& path);

}  // namespace tavrintest

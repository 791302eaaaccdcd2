#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "AdvFrame.h"
#include "IRecording.h"

// The JSON forms of SER and FITS recordings for `info` and `frame`: the keys
// ADV prints where they mean the same thing, and the format's own header
// under a key of its own ("ser", "fits"). ADV keeps its own, fuller forms
// (AdvJson).
class RecordingJson {
 public:
  // result, format, width, height, bits_per_pixel, main.frame_count,
  // frame_times, the header as [["KEY", "VALUE"], ...] in file order (FITS
  // repeats COMMENT and HISTORY), and notes.
  static nlohmann::ordered_json Describe(const libtavrinfile::IRecording& recording);
  // Adds the frame's times and pixel digest to `json`. A time the recording
  // does not know is null: never a made-up 2010-01-01.
  static void AddFrame(const libtavrinfile::IRecording& recording, const AdvFrame& frame,
                       nlohmann::ordered_json& json);
};

/*
 * Builds the JSON for recordings read through IRecording. Describe gives the result, the shape,
 * the frame count, the format's header as key and value pairs under a key named after the format,
 * and the notes. AddFrame adds one frame's times, exposure and pixel digest to an object the
 * caller already holds; times the recording cannot give become null.
 */
#include "RecordingJson.h"

#include <cctype>
#include <string>

#include "AdvJson.h"
#include "AdvResult.h"
#include "JsonText.h"
#include "Sha256.h"

using libtavrinfile::IRecording;
using nlohmann::ordered_json;

namespace {

std::string LowerCase(const char* text) {
  std::string lower(text);
  // Goes through unsigned char because tolower is undefined for negative char values other than
  // EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The readers give 0 for a time they do not know.
ordered_json Timestamp(bool known, int64_t timestamp) {
  // A time is null either when the recording has no frame times at all or when the reader gave 0
  // for this frame.
  return known && timestamp != 0 ? ordered_json(timestamp) : ordered_json();
}
ordered_json Utc(bool known, int64_t timestamp) {
  return known && timestamp != 0 ? AdvJson::UtcTime(timestamp) : ordered_json();
}

}  // namespace

ordered_json RecordingJson::Describe(const IRecording& recording) {
  ordered_json json = ordered_json::object();
  json["result"] = AdvJson::Result(AdvResult(AdvResult::kSuccess));
  json["format"] = recording.FormatName();
  json["width"] = recording.Width();
  json["height"] = recording.Height();
  json["bits_per_pixel"] = recording.BitDepth();
  json["main"] = ordered_json{{"frame_count", recording.FrameCount()}};
  json["frame_times"] = recording.HasFrameTimes();
  ordered_json header = ordered_json::array();
  for (const auto& [key, value] : recording.Header()) {
    header.push_back({JsonText::FromFileText(key), JsonText::FromFileText(value)});
  }
  // Lower-cases the format name for the header's key, so that a name such as "SER" gives "ser".
  json[LowerCase(recording.FormatName())] = std::move(header);
  ordered_json notes = ordered_json::array();
  for (const std::string& note : recording.Notes()) notes.push_back(JsonText::FromFileText(note));
  json["notes"] = std::move(notes);
  return json;
}

void RecordingJson::AddFrame(const IRecording& recording, const AdvFrame& frame, ordered_json& json) {
  const bool known = recording.HasFrameTimes();
  json["start_timestamp"] = Timestamp(known, frame.startTimestamp);
  json["start_utc"] = Utc(known, frame.startTimestamp);
  json["mid_timestamp"] = Timestamp(known, frame.midTimestamp);
  json["mid_utc"] = Utc(known, frame.midTimestamp);
  // 0 is what the readers give when the file states no exposure.
  json["exposure"] = frame.exposure != 0 ? ordered_json(frame.exposure) : ordered_json();
  // The digest is taken over the pixels in little-endian order, so the same frame gives the same
  // hash on any host.
  json["pixels_sha256"] = Sha256::OfPixels(frame.pixels);
}

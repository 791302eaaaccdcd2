#include "FrameCommand.h"

#include <charconv>
#include <limits>
#include <ostream>

#include "AdvFile.h"
#include "AdvJson.h"
#include "FileAccess.h"
#include "JsonWriter.h"
#include "OpenedRecording.h"
#include "PgmWriter.h"
#include "Sha256.h"

using nlohmann::ordered_json;

std::optional<int64_t> FrameCommand::ParseIndex(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes a '-' sign but not a '+' one.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return std::nullopt;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (end != last) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    return *first == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

int FrameCommand::Run(std::ostream& out, std::ostream& err) const {
  OpenedRecording recording;
  if (!recording.Open(path_, recovery_, err)) return 1;
  AdvFile& file = recording.file();
  FileAccess& access = recording.access();
  AdvResult result = recording.result();
  if (result.ok()) {
    // The reader takes a 32-bit index; anything wider is outside the index
    // too, and -1 lets the reader say so with its own code.
    const bool fits = index_ >= std::numeric_limits<int32_t>::min() && index_ <= std::numeric_limits<int32_t>::max();
    result = file.ReadFrame(access, fits ? static_cast<int32_t>(index_) : -1);
  }

  ordered_json json = ordered_json::object();
  json["result"] = AdvJson::Result(result);
  json["index"] = index_;
  if (!result.ok()) {
    out << JsonWriter::Format(json);
    err << "tavrin: frame " << index_ << " of " << path_ << " rejected: " << result.Message() << "\n";
    return 1;
  }

  const AdvFrame& frame = *file.currentFrame();
  json["stream_id"] = frame.streamId;
  json["start_timestamp"] = frame.startTimestamp;
  json["second_timestamp"] = frame.secondTimestamp;
  json["mid_timestamp"] = frame.midTimestamp;
  json["exposure"] = frame.exposure;
  json["layout_number"] = frame.layoutNumber;
  json["frame_byte"] = frame.frameByte;
  json["frame_value"] = frame.frameValue;
  json["data_length"] = frame.dataLength;
  json["status"] = AdvJson::StatusEntries(frame, file.statusTags());
  json["pixels_sha256"] = Sha256::OfPixels(frame.pixels);
  out << JsonWriter::Format(json);

  if (!pgmPath_.empty() && !PgmWriter::Write(pgmPath_, file.width(), file.height(), frame.pixels)) {
    err << "tavrin: cannot write " << pgmPath_ << "\n";
    return 1;
  }
  return 0;
}

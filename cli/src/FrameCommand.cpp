#include "FrameCommand.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

#include "AdvFile.h"
#include "AdvJson.h"
#include "FileAccess.h"
#include "JsonText.h"
#include "JsonWriter.h"
#include "OpenedRecording.h"
#include "PgmWriter.h"
#include "RecordingJson.h"
#include "RecordingOpener.h"
#include "SourceRecording.h"
#include "Sha256.h"

using libtavrinfile::IRecording;
using libtavrinfile::RecordingOpener;
using nlohmann::ordered_json;

namespace {

// What follows "rejected: ..." when the index is outside the recording.
void DescribeRange(size_t count, std::ostream& err) {
  if (count == 0) {
    err << " (the recording has no frames)";
  } else {
    err << " (INDEX counts from 0; this recording has frames 0 to " << count - 1 << ")";
  }
}

}  // namespace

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
  // Checked before anything is opened: the image would replace the very
  // recording it is read from, also when the name is a link to it.
  if (!pgmPath_.empty() && FileAccess::SameFile(path_, pgmPath_)) {
    err << "tavrin: " << pgmPath_ << " is the source file itself; choose another --pgm file\n";
    return 1;
  }

  if (SourceRecording::IsSerOrFits(path_)) return RunSerOrFits(out, err);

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
    if (recording.notARecording()) {
      err << "tavrin: " << RecordingOpener::NotARecordingText(path_) << "\n";
      return 1;
    }
    err << "tavrin: frame " << index_ << " of " << path_ << " rejected: " << result.Message();
    if (result.code() == AdvResult::kFrameIndexOutOfRange) {
      DescribeRange(file.mainIndex().size(), err);
    } else if (const std::string problem = file.FrameSizeProblem();
               result.code() == AdvResult::kOutOfMemory && !problem.empty()) {
      err << " (" << problem << ")";
    }
    err << "\n";
    return 1;
  }

  const AdvFrame& frame = *file.currentFrame();
  // Written before the JSON so that the JSON can tell whether it worked.
  if (!pgmPath_.empty()) {
    if (const int error = PgmWriter::Write(pgmPath_, file.width(), file.height(), frame.pixels); error != 0) {
      json["result"] = AdvJson::Result(AdvResult::kWriteError);
      out << JsonWriter::Format(json);
      err << "tavrin: cannot write " << pgmPath_ << ": " << std::strerror(error) << "\n";
      return 1;
    }
  }

  json["stream_id"] = frame.streamId;
  json["start_timestamp"] = frame.startTimestamp;
  json["start_utc"] = AdvJson::UtcTime(frame.startTimestamp);
  json["second_timestamp"] = frame.secondTimestamp;
  json["mid_timestamp"] = frame.midTimestamp;
  json["mid_utc"] = AdvJson::UtcTime(frame.midTimestamp);
  json["exposure"] = frame.exposure;
  json["layout_number"] = frame.layoutNumber;
  json["frame_byte"] = frame.frameByte;
  json["frame_value"] = frame.frameValue;
  json["data_length"] = frame.dataLength;
  json["status"] = AdvJson::StatusEntries(frame, file.statusTags());
  json["pixels_sha256"] = Sha256::OfPixels(frame.pixels);
  out << JsonWriter::Format(json);
  return 0;
}

int FrameCommand::RunSerOrFits(std::ostream& out, std::ostream& err) const {
  const std::unique_ptr<IRecording> recording = SourceRecording::OpenSerOrFits(path_, err);
  if (!recording) return 1;
  // A series is many files: the image must replace none of them.
  for (const std::string& file : recording->Files()) {
    if (!pgmPath_.empty() && FileAccess::SameFile(file, pgmPath_)) {
      err << "tavrin: " << pgmPath_ << " is a file of the recording itself; choose another --pgm file\n";
      return 1;
    }
  }
  std::string error;
  AdvFrame frame;
  AdvResult result;
  const uint32_t count = recording->FrameCount();
  if (index_ < 0 || index_ >= int64_t{count}) {
    result = AdvResult::kFrameIndexOutOfRange;
  } else if (const AdvResult read = recording->ReadFrame(static_cast<uint32_t>(index_), frame, error); !read.ok()) {
    // A damaged or cut frame: the code a damaged ADV frame gets, and the
    // reader's own words for what is wrong.
    result = AdvResult::kInvalidFrameData;
  }

  ordered_json json = ordered_json::object();
  json["result"] = AdvJson::Result(result);
  json["index"] = index_;
  if (!result.ok()) {
    if (!error.empty()) json["result"]["message"] = JsonText::FromFileText(error);
    out << JsonWriter::Format(json);
    err << "tavrin: frame " << index_ << " of " << path_ << " rejected: " << (error.empty() ? result.Message() : error);
    if (result.code() == AdvResult::kFrameIndexOutOfRange) DescribeRange(count, err);
    err << "\n";
    return 1;
  }
  if (!pgmPath_.empty()) {
    if (const int problem = PgmWriter::Write(pgmPath_, recording->Width(), recording->Height(), frame.pixels);
        problem != 0) {
      json["result"] = AdvJson::Result(AdvResult::kWriteError);
      out << JsonWriter::Format(json);
      err << "tavrin: cannot write " << pgmPath_ << ": " << std::strerror(problem) << "\n";
      return 1;
    }
  }
  RecordingJson::AddFrame(*recording, frame, json);
  out << JsonWriter::Format(json);
  return 0;
}

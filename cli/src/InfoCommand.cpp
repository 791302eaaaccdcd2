/*
 * Answers `info` for SER and FITS through the library's RecordingJson description and for ADV
 * through OpenedRecording, then Describe. Describe asks HeaderProgress how far the header reader
 * got and adds one group of fields per stage reached, so a rejected file still shows what was
 * read.
 */
#include "InfoCommand.h"

#include <memory>
#include <ostream>

#include "AdvFile.h"
#include "AdvJson.h"
#include "FileAccess.h"
#include "HeaderProgress.h"
#include "JsonWriter.h"
#include "OpenedRecording.h"
#include "RecordingJson.h"
#include "RecordingOpener.h"
#include "SourceRecording.h"

using libtavrinfile::IRecording;
using libtavrinfile::RecordingOpener;

using nlohmann::ordered_json;

// The JSON is written to `out` even for a rejected file, before the message on `err`; any result
// that is not ok, including a file that is not a recording, exits with 1.
int InfoCommand::Run(std::ostream& out, std::ostream& err) const {
  if (SourceRecording::IsSerOrFits(path_)) {
    const std::unique_ptr<IRecording> other = SourceRecording::OpenSerOrFits(path_, err);
    if (!other) return 1;
    out << JsonWriter::Format(RecordingJson::Describe(*other));
    return 0;
  }
  OpenedRecording recording;
  if (!recording.Open(path_, recovery_, err)) return 1;
  const AdvResult& result = recording.result();
  out << JsonWriter::Format(Describe(result, recording.file()));
  if (recording.notARecording()) {
    err << "tavrin: " << RecordingOpener::NotARecordingText(path_) << "\n";
  } else if (!result.ok()) {
    err << "tavrin: " << path_ << " rejected: " << result.Message() << "\n";
  }
  return result.ok() ? 0 : 1;
}

// Example: kInvalidLayoutCount maps to kImageGeometry, giving result, version, width, height,
// bits_per_pixel, main and calibration, but no layouts, tags or indexes.
ordered_json InfoCommand::Describe(const AdvResult& result, const AdvFile& file) {
  const HeaderProgress::Stage stage = HeaderProgress::Reached(result, file);
  ordered_json json = ordered_json::object();
  json["result"] = AdvJson::Result(result);
  if (stage >= HeaderProgress::kFileHeader) json["version"] = file.version;
  if (stage >= HeaderProgress::kImageGeometry) {
    json["width"] = file.width();
    json["height"] = file.height();
    json["bits_per_pixel"] = file.bitsPerPixel;
  }
  // A bad or missing second stream header leaves the first one read; once the
  // image section is reached both were read (a repeated name leaves one empty).
  const bool streamsDone = stage >= HeaderProgress::kImageGeometry;
  if (stage >= HeaderProgress::kFileHeader) {
    if (streamsDone || HeaderProgress::StreamWasRead(file.mainStream)) {
      json["main"] = AdvJson::Stream(file.mainStream);
    }
    if (streamsDone || HeaderProgress::StreamWasRead(file.calibrationStream)) {
      json["calibration"] = AdvJson::Stream(file.calibrationStream);
    }
  }
  // kUnknownCompression stops at kLayouts, so the list holds the layouts accepted before the
  // unknown one.
  if (stage >= HeaderProgress::kLayouts) {
    ordered_json layouts = ordered_json::array();
    for (const AdvLayout& layout : file.layouts()) layouts.push_back(AdvJson::Layout(layout));
    json["layouts"] = std::move(layouts);
  }
  if (stage >= HeaderProgress::kTables) {
    json["image_tags"] = AdvJson::Tags(file.imageTags());
    json["status_tags"] = AdvJson::StatusTags(file.statusTags());
    json["system_metadata"] = AdvJson::Tags(file.systemMetadata());
  }
  // Only kSuccess maps to kIndexes, so the index lists appear only for a fully read header.
  if (stage >= HeaderProgress::kIndexes) {
    json["main_index"] = AdvJson::Index(file.mainIndex());
    json["calibration_index"] = AdvJson::Index(file.calibrationIndex());
  }
  return json;
}

#include "DemoCommand.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include <nlohmann/json.hpp>

#include "AdvFileBuilder.h"
#include "DemoRecording.h"
#include "DurableFile.h"
#include "JsonWriter.h"
#include "StarField.h"

int DemoCommand::Run(std::ostream& out, std::ostream& err) const {
  // The target's partial file is made first: an unwritable path fails at
  // once, not after the frames have been rendered. The recording replaces
  // an earlier file of its name only when it is whole.
  libtavrinbase::DurableFile file;
  if (!file.Create(outputPath_)) {
    err << "tavrin: cannot write " << outputPath_ << ": " << std::strerror(file.error()) << "\n";
    return 1;
  }

  libtavrinfile::AdvFileSpec description = DemoRecording::Describe();
  if (description.frames.size() != static_cast<size_t>(DemoRecording::kFrameCount)) {
    err << "tavrin: the Lagarith16 encoder could not be set up\n";
    return 1;
  }
  const libtavrinfile::AdvFileImage image = libtavrinfile::AdvFileBuilder::Build(description);
  description.frames.clear();  // the payloads now live in the image

  if (!file.Write(image.bytes.data(), image.bytes.size()) || !file.Commit()) {
    err << "tavrin: cannot write " << outputPath_ << ": " << std::strerror(file.error()) << "\n";
    return 1;
  }

  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["output"] = outputPath_;
  json["frames"] = DemoRecording::kFrameCount;
  json["width"] = DemoRecording::kWidth;
  json["height"] = DemoRecording::kHeight;
  json["compression"] = "LAGARITH16";
  json["bytes"] = image.bytes.size();
  // Where to point `tavrin photometry` to find the demo's occultation.
  const StarField::Position star = DemoRecording::OccultedStarInFirstFrame();
  nlohmann::ordered_json occultation = nlohmann::ordered_json::object();
  occultation["star_x"] = std::round(star.x * 100.0) / 100.0;
  occultation["star_y"] = std::round(star.y * 100.0) / 100.0;
  occultation["first_frame_index"] = StarField::kOccultationFirstFrame;
  occultation["last_frame_index"] = StarField::kOccultationLastFrame;
  json["occultation"] = occultation;
  out << JsonWriter::Format(json);
  return 0;
}

#include "DemoCommand.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include <nlohmann/json.hpp>

#include "AdvFileBuilder.h"
#include "DemoRecording.h"
#include "JsonWriter.h"
#include "StarField.h"

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The target may be a device or a pipe (/dev/full, /dev/stdout): never unlink those.
void RemoveIfRegularFile(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}
}  // namespace

int DemoCommand::Run(std::ostream& out, std::ostream& err) const {
  // Open the target first: an unwritable path fails at once, not after the
  // frames have been rendered.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(outputPath_.c_str(), "wb"));
  if (!file) {
    err << "tavrin: cannot write " << outputPath_ << ": " << std::strerror(errno) << "\n";
    return 1;
  }

  libtavrinfile::AdvFileSpec description = DemoRecording::Describe();
  if (description.frames.size() != static_cast<size_t>(DemoRecording::kFrameCount)) {
    err << "tavrin: the Lagarith16 encoder could not be set up\n";
    file.reset();
    RemoveIfRegularFile(outputPath_);
    return 1;
  }
  const libtavrinfile::AdvFileImage image = libtavrinfile::AdvFileBuilder::Build(description);
  description.frames.clear();  // the payloads now live in the image

  const bool written = std::fwrite(image.bytes.data(), 1, image.bytes.size(), file.get()) == image.bytes.size();
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    err << "tavrin: cannot write " << outputPath_ << ": " << std::strerror(errno) << "\n";
    RemoveIfRegularFile(outputPath_);  // a cut recording would only mislead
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

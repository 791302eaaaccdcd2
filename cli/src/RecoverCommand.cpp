#include "RecoverCommand.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AdvJson.h"
#include "JsonWriter.h"
#include "OpenedRecording.h"
#include "ProgressBar.h"

using nlohmann::ordered_json;

namespace {

// `systemError`: the errno behind the failure, 0 when there is none to tell.
int Reject(std::ostream& out, std::ostream& err, const AdvResult& result, const std::string& why,
           int systemError = 0) {
  ordered_json json = ordered_json::object();
  json["result"] = AdvJson::Result(result);
  out << JsonWriter::Format(json);
  err << "tavrin: " << why << ": " << result.Message();
  if (systemError != 0) err << " (" << std::strerror(systemError) << ")";
  err << "\n";
  return 1;
}

}  // namespace

int RecoverCommand::Run(std::ostream& out, std::ostream& err) const {
  OpenedRecording recording;
  if (!recording.Open(path_, recovery_, err)) return 1;
  if (!recording.result().ok()) return Reject(out, err, recording.result(), path_ + " rejected");

  AdvFile& file = recording.file();
  if (const std::string problem = file.FrameSizeProblem(); !problem.empty()) {
    return Reject(out, err, AdvResult::kOutOfMemory, path_ + " rejected (" + problem + ")");
  }
  const int32_t count = static_cast<int32_t>(file.mainIndex().size());
  // A repaired recording without a frame would only pass for one.
  if (count == 0) {
    return Reject(out, err, AdvResult::kFrameIndexOutOfRange, "no frame of " + path_ + " was found to write");
  }

  // Checked before anything is written: the repair would replace the very
  // recording it is made from.
  if (FileAccess::SameFile(path_, outputPath_)) {
    err << "tavrin: " << outputPath_ << " is the source file itself; choose another output\n";
    return 1;
  }

  FileAccess target;
  if (!target.OpenForWriting(outputPath_)) {
    const int error = target.writeError();
    err << "tavrin: cannot write " << outputPath_ << ": " << (error != 0 ? std::strerror(error) : "unknown error")
        << "\n";
    return 1;
  }
  target.setWritePath(outputPath_);

  file.setCompress(compress_);
  for (AdvIndexEntry& entry : file.mainIndex()) entry.selected = 1;
  AdvResult result = file.WriteHeader(target);
  // Counted from 1, as export counts the frames it leaves out.
  std::vector<int32_t> skipped;
  std::vector<std::string> reasons;
  AdvResult unreadable;   // the read that stopped the command
  AdvResult lastSkipped;  // the reason of the last frame left out
  {
    ProgressBar progress(stderr, "Writing", count);
    for (int32_t i = 0; i < count && result.ok() && unreadable.ok(); ++i) {
      const AdvResult read = file.ReadFrame(recording.access(), i);
      if (read.ok()) {
        result = file.WriteFrame(target);
      } else if (skipDamaged_) {
        skipped.push_back(i + 1);
        lastSkipped = read;
        reasons.push_back("Cannot read frame " + std::to_string(i + 1) + ": " + read.Message());
      } else {
        unreadable = read;
        skipped.push_back(i + 1);
      }
      progress.Update(i + 1);
    }
  }
  // Listed after the progress bar's line is ended.
  for (const std::string& reason : reasons) err << "tavrin: left out: " << reason << "\n";
  const bool nothingWritten = result.ok() && unreadable.ok() && skipped.size() == static_cast<size_t>(count);
  if (result.ok() && unreadable.ok() && !nothingWritten) result = file.WriteIndex(target);
  // Only a whole repair replaces the output; a failed one leaves no file
  // and an earlier file of that name as it was.
  if (!result.ok() || !unreadable.ok() || nothingWritten) {
    target.Discard();
  } else if (!target.Close()) {
    result = AdvResult::kWriteError;
  }
  if (nothingWritten) {
    return Reject(out, err, lastSkipped, "no frame of " + path_ + " could be read; nothing was written");
  }
  if (!unreadable.ok()) {
    Reject(out, err, unreadable, "cannot read frame " + std::to_string(skipped.back()) + " of " + path_);
    err << "tavrin: nothing was written; --skip-damaged leaves unreadable frames out\n";
    return 1;
  }
  if (!result.ok()) {
    return Reject(out, err, result, "writing " + outputPath_ + " failed", target.writeError());
  }
  if (!skipped.empty()) err << "tavrin: " << skipped.size() << " unreadable frame(s) were left out\n";

  ordered_json json = ordered_json::object();
  json["frames_found"] = count;
  json["frames_written"] = count - static_cast<int32_t>(skipped.size());
  if (skipDamaged_) json["frames_skipped"] = skipped;
  json["output"] = outputPath_;
  out << JsonWriter::Format(json);
  return 0;
}

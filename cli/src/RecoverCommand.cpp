#include "RecoverCommand.h"

#include <cstring>
#include <ostream>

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

  // Checked before anything is written: the repair would replace the very
  // recording it is made from.
  if (FileAccess::SameFile(path_, outputPath_)) {
    err << "tavrin: " << outputPath_ << " is the source file itself; choose another output\n";
    return 1;
  }

  AdvFile& file = recording.file();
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
  const int32_t count = static_cast<int32_t>(file.mainIndex().size());
  AdvResult result = file.WriteHeader(target);
  int32_t skipped = 0;
  {
    ProgressBar progress(stderr, "Writing", count);
    for (int32_t i = 0; i < count && result.ok(); ++i) {
      const AdvResult read = file.ReadFrame(recording.access(), i);
      if (read.ok()) {
        result = file.WriteFrame(target);
      } else {
        ++skipped;
        err << "tavrin: frame " << i << " left out: " << read.Message() << "\n";
      }
      progress.Update(i + 1);
    }
  }
  if (result.ok()) result = file.WriteIndex(target);
  // Only a whole repair replaces the output; a failed one leaves no file
  // and an earlier file of that name as it was.
  if (!result.ok()) target.Discard();
  if (result.ok() && !target.Close()) result = AdvResult::kWriteError;
  if (!result.ok()) {
    return Reject(out, err, result, "writing " + outputPath_ + " failed", target.writeError());
  }
  if (skipped > 0) err << "tavrin: " << skipped << " unreadable frame(s) were left out\n";

  ordered_json json = ordered_json::object();
  json["frames_found"] = file.mainIndex().size();
  json["output"] = outputPath_;
  out << JsonWriter::Format(json);
  return 0;
}

#include "AdvExportStrategyFits.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "FitsSequenceWriter.h"
#include "IRecording.h"

namespace libtavrinfile {

AdvExportStrategyFits::AdvExportStrategyFits() = default;

AdvExportStrategyFits::~AdvExportStrategyFits() = default;

namespace {

// The numbers a file name could have been given by a "[FRAMENR]" pattern:
// every run of digits in its last path component.
std::vector<int64_t> NumbersInFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<int64_t> numbers;
  for (size_t i = 0; i < name.size();) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
      ++i;
      continue;
    }
    int64_t value = 0;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
      value = value < (int64_t{1} << 40) ? value * 10 + (name[i] - '0') : value;
    }
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace

bool AdvExportStrategyFits::TargetIsSource() const {
  // Checking every file name of a long series would cost a file-system query
  // per frame up front; a source file can only be hit by the first file (a
  // pattern without the tag) or by a number its own name carries. Links
  // under other names are caught frame by frame in WriteFrame.
  const int64_t files = int64_t{LastFrame()} - FirstFrame() + 1;
  std::vector<int64_t> candidates = {1};
  for (const std::string& source : Source().Files()) {
    const std::vector<int64_t> numbers = NumbersInFileName(source);
    candidates.insert(candidates.end(), numbers.begin(), numbers.end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const int64_t n : candidates) {
    if (n < 1 || n > files) continue;
    if (IsSourceFile(FitsSequenceWriter::FileNameFor(TargetPath(), n))) return true;
  }
  return false;
}

int32_t AdvExportStrategyFits::OpenTarget() {
  auto writer = std::make_unique<FitsSequenceWriter>(this);
  FitsSequenceWriter& fits = *writer;
  SetWriter(std::move(writer));
  // A series only keeps its pattern here; its files are made frame by frame.
  if (!fits.Configure(TargetPath(), Width(), Height(), 16)) return Fail(kFail, fits.ErrorText());
  // The frames come with their first row first; the writer turns them
  // bottom-up as it converts the values, so no extra pass is needed here.
  fits.SetBufferRows(FitsWriter::BufferRows::kFirstRowFirst);
  if (!fits.StartRecording()) return Fail(kFail, fits.ErrorText());
  return kSuccess;
}

int32_t AdvExportStrategyFits::CheckFrameTarget(int64_t targetFrameNumber) {
  const std::string fileName = FitsSequenceWriter::FileNameFor(TargetPath(), targetFrameNumber);
  if (IsSourceFile(fileName)) return Fail(kAccessDenied, fileName + " is the source file itself");
  return kSuccess;
}

}  // namespace libtavrinfile

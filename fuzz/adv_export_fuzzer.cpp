// Exports the first frames of every readable input to SER, a FITS series and
// AVI, as `tavrin export` does, into a scratch folder. The recording's
// metadata texts, timestamps and exposures reach the targets' headers
// unchecked by anything but the exporters, so each finished target is read
// back: sizes as its format lays them out, header fields from the source's
// image, FITS cards of printable ASCII only, and the kept 16-bit values of
// every frame in the SER file. An input without an index is first recovered
// with the slow method, as the export command does.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "AdvExportStrategy.h"
#include "AdvExportStrategyAvi.h"
#include "AdvExportStrategyFits.h"
#include "AdvExportStrategySer.h"
#include "AdvFile.h"
#include "AdvRecording.h"
#include "AviWriter.h"
#include "FileAccess.h"
#include "FrameSweep.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "RecoveringOpen.h"
#include "HeadlessFramePreprocessor.h"

namespace {

namespace fs = std::filesystem;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategyAvi;
using libtavrinfile::AdvExportStrategyFits;
using libtavrinfile::AdvExportStrategySer;
using libtavrinfile::AviWriter;
using libtavrinfile::HeadlessFramePreprocessor;

// Every target gets at most this many frames of at most this many pixels:
// the files are written and read back for each input.
constexpr uint32_t kMaxFrames = 6;
constexpr FrameSweep::Budget kExporting = {uint64_t{1} << 16, uint64_t{1} << 19};
constexpr size_t kFitsBlock = 2880;
constexpr size_t kFitsCard = 80;
constexpr size_t kSerHeader = 178;

// A folder of this process's own for one input's targets, in memory where
// the system has /dev/shm. Made and removed for every input: libFuzzer ends
// a timed run without running destructors of statics, so a folder kept for
// the whole run would be left behind.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = base / ("tavrin-export-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path_, error);
    FuzzCheck(!error, "the scratch folder can be made");
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  FuzzCheck(static_cast<bool>(file), "a finished target can be opened");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Runs one export to the end or to its first failure; the number of frames
// written when the range completed, -1 when it did not.
int64_t Export(AdvExportStrategy& strategy, libtavrinfile::IRecording& source, const std::string& target,
               uint32_t frames, HeadlessFramePreprocessor* preprocessor) {
  const int32_t started = strategy.Start(source, target, 1, frames, preprocessor, 1);
  if (started != AdvExportStrategy::kSuccess) {
    FuzzCheck(started < 0 && !strategy.LastErrorText().empty(), "a refused export says why");
    return -1;
  }
  int64_t written = 0;
  // One call a frame and one to finish; a failure ends the run, as the
  // export command ends it.
  for (uint32_t call = 0; call <= frames; ++call) {
    const int32_t status = strategy.ExportNextFrame();
    if (status == AdvExportStrategy::kRangeComplete) return written;
    if (status < 0) {
      FuzzCheck(!strategy.LastErrorText().empty(), "a failed export says why");
      return -1;
    }
    FuzzCheck(status == AdvExportStrategy::kSuccess, "ExportNextFrame gives 0, 1 or a failure");
    ++written;
  }
  FuzzCheck(false, "the range completes after one call a frame");
  return -1;
}

// The SER file keeps the recorded values: the frames read again from the
// source must be in it, pixel for pixel, followed by one timestamp each.
void CheckSer(const fs::path& path, AdvFile& source, FileAccess& access, int64_t frames) {
  const std::vector<uint8_t> bytes = ReadWhole(path);
  const uint64_t frameBytes = uint64_t{source.width()} * source.height() * 2;
  FuzzCheck(bytes.size() == kSerHeader + static_cast<uint64_t>(frames) * (frameBytes + 8),
            "SER size is header, frames and one timestamp a frame");
  FuzzCheck(std::memcmp(bytes.data(), "LUCAM-RECORDER", 14) == 0, "SER file id");
  FuzzCheck(LittleEndian32(bytes, 26) == source.width() && LittleEndian32(bytes, 30) == source.height(),
            "SER image size is the source's");
  FuzzCheck(LittleEndian32(bytes, 34) == 16, "SER pixel depth is 16");
  FuzzCheck(LittleEndian32(bytes, 38) == static_cast<uint32_t>(frames), "SER frame count is the frames written");
  for (int64_t i = 0; i < frames; ++i) {
    FuzzCheck(source.ReadFrame(access, static_cast<int32_t>(i)).ok(), "an exported frame reads again");
    const std::vector<uint16_t>& pixels = source.currentFrame()->pixels;
    FuzzCheck(pixels.size() * 2 == frameBytes, "the frame read again has the image size");
    const uint8_t* stored = bytes.data() + kSerHeader + static_cast<size_t>(i) * frameBytes;
    for (size_t p = 0; p < pixels.size(); ++p) {
      const auto value = static_cast<uint16_t>(stored[2 * p] | stored[2 * p + 1] << 8);
      FuzzCheck(value == pixels[p], "SER keeps the recorded values");
    }
  }
}

// Each file of the series: a header of 80-character printable cards up to
// END, blank-padded to whole blocks, then the padded data.
void CheckFitsFile(const fs::path& path, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> bytes = ReadWhole(path);
  FuzzCheck(!bytes.empty() && bytes.size() % kFitsBlock == 0, "FITS size is whole blocks");
  const std::string text(bytes.begin(), bytes.begin() + kFitsBlock);
  FuzzCheck(text.starts_with("SIMPLE  =                    T"), "FITS starts with SIMPLE = T");
  size_t end = std::string::npos;
  for (size_t card = 0; card < kFitsBlock; card += kFitsCard) {
    if (text.compare(card, kFitsCard, "END" + std::string(kFitsCard - 3, ' ')) == 0) {
      end = card;
      break;
    }
  }
  FuzzCheck(end != std::string::npos, "FITS header ends with END in its first block");
  for (size_t i = 0; i < kFitsBlock; ++i) {
    FuzzCheck(bytes[i] >= 0x20 && bytes[i] <= 0x7E, "FITS header bytes are printable ASCII");
    if (i >= end + kFitsCard) FuzzCheck(bytes[i] == ' ', "FITS header is padded with blanks");
  }
  FuzzCheck(text.find("NAXIS1  = " + std::string(20 - std::to_string(width).size(), ' ') + std::to_string(width)) !=
                    std::string::npos &&
                text.find("NAXIS2  = " + std::string(20 - std::to_string(height).size(), ' ') +
                          std::to_string(height)) != std::string::npos,
            "FITS axes are the image size");
  const uint64_t data = uint64_t{width} * height * 2;
  FuzzCheck(bytes.size() == kFitsBlock + (data + kFitsBlock - 1) / kFitsBlock * kFitsBlock,
            "FITS data fills whole blocks after one header block");
}

// The series file of frame `number` (from 1) for the pattern f[FRAMENR].fit.
fs::path FitsName(const fs::path& folder, int64_t number) {
  std::string digits = std::to_string(number);
  digits.insert(0, 5 - digits.size(), '0');
  return folder / ("f" + digits + ".fit");
}

void CheckFitsSeries(const fs::path& folder, int64_t frames, uint32_t width, uint32_t height) {
  for (int64_t i = 1; i <= frames; ++i) CheckFitsFile(FitsName(folder, i), width, height);
  FuzzCheck(!fs::exists(FitsName(folder, 0)) && !fs::exists(FitsName(folder, frames + 1)),
            "one FITS file a frame, numbered from 1");
}

void CheckAvi(const fs::path& path, int64_t frames, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> bytes = ReadWhole(path);
  FuzzCheck(bytes.size() == AviWriter::FileSize(width, height, static_cast<uint64_t>(frames)),
            "AVI size is the format's size for these frames");
  FuzzCheck(std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "AVI ", 4) == 0,
            "AVI starts with RIFF AVI");
  FuzzCheck(LittleEndian32(bytes, 4) == bytes.size() - 8, "RIFF size covers the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("adv_export");
  FileAccess access;
  AdvFile source;
  const AdvResult result = RecoveringOpen::Open(input, data, size, access, source);
  if (!result.ok() || source.mainIndex().empty() || !FrameSweep::Decodable(source, kExporting)) return 0;
  const auto frames = static_cast<uint32_t>(std::min<size_t>(source.mainIndex().size(), kMaxFrames));
  const uint32_t width = source.width();
  const uint32_t height = source.height();
  const ScratchFolder scratch;
  const fs::path& folder = scratch.path();
  // The exports read through a recording of their own, a copy of the parsed
  // file (a rebuilt index included), as the program hands them one.
  auto copyAccess = std::make_unique<FileAccess>();
  if (!copyAccess->OpenForReading(access.readPath())) return 0;
  std::unique_ptr<AdvFile> copy = source.CopyForReading(*copyAccess);
  libtavrinfile::AdvRecording recording(std::move(copyAccess), std::move(copy));

  {
    AdvExportStrategySer ser;
    ser.SetIdentityPixelMapping();
    const int64_t written = Export(ser, recording, (folder / "out.ser").string(), frames, nullptr);
    if (written >= 0) CheckSer(folder / "out.ser", source, access, written);
  }
  {
    AdvExportStrategyFits fits;
    const int64_t written = Export(fits, recording, (folder / "f[FRAMENR].fit").string(), frames, nullptr);
    if (written >= 0) CheckFitsSeries(folder, written, width, height);
  }
  {
    HeadlessFramePreprocessor preprocessor(0, 65535, true);
    AdvExportStrategyAvi avi;
    const int64_t written = Export(avi, recording, (folder / "out.avi").string(), frames, &preprocessor);
    if (written >= 0) CheckAvi(folder / "out.avi", written, width, height);
  }
  return 0;
}

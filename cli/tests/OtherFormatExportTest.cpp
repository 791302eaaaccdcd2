// `tavrin export` and `tavrin photometry` on SER and FITS recordings, with
// the copies judged by the programs observers open them with: the tool's own
// readers frame by frame, Siril, fitsverify, astropy and ffprobe.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileContents.h"
#include "HandMadeSer.h"
#include "JsonKeys.h"
#include "ShellCommand.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"
#include "VideoProbe.h"

using nlohmann::ordered_json;
using tavrintest::KeysOf;
using tavrintest::ShellCommand;
using tavrintest::TempDir;

namespace {

// Large enough for the default photometry apertures around the star.
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 40;
constexpr int kFrames = 5;
// 2026-03-14T21:37:05.120 UTC, then one frame every 40 ms (25 per second).
constexpr int64_t kFirstStart = 511220225120000000;
constexpr int64_t kInterval = 40'000'000;

// Frame `n`: a patterned sky, so that a frame read in the wrong byte order,
// row order or place shows, and a star drifting to the right.
std::vector<uint16_t> Pixels(int n, bool eightBit) {
  std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  const double starX = 24.0 + 0.5 * n;
  const double starY = 20.0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const double r2 = (x - starX) * (x - starX) + (y - starY) * (y - starY);
      const double star = std::exp(-r2 / 4.5);
      const int sky = (x * 7 + y * 13 + n * 5) % 50;
      const double value = eightBit ? 10 + sky / 3 + 200.0 * star : 1000 + sky * 3 + 30000.0 * star;
      pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = static_cast<uint16_t>(value);
    }
  }
  return pixels;
}

int64_t StartOf(int n) { return kFirstStart + n * kInterval; }

ToolRunner::Output Tool(const TempDir& folder, const std::vector<std::string>& arguments) {
  return ToolRunner::Run(arguments, folder.Path().string());
}

HandMadeSer Ser(int depth, int32_t byteOrderField, bool trailer) {
  HandMadeSer ser;
  ser.depth = depth;
  ser.byteOrderField = byteOrderField;
  ser.width = kWidth;
  ser.height = kHeight;
  ser.observer = "A. Observer";
  ser.instrument = "QHY174M";
  ser.telescope = "C11";
  for (int n = 0; n < kFrames; ++n) {
    ser.frames.push_back(Pixels(n, depth <= 8));
    if (trailer) ser.startTimes.push_back(StartOf(n));
  }
  return ser;
}

// Runs a python3 script with numpy and astropy in `folder`, where
// frames.raw holds the frames (kFrames x H x W little-endian 16-bit values,
// top row first) as `frames`. Its standard output, or empty on failure.
std::string Astropy(const TempDir& folder, bool eightBit, const std::string& body) {
  {
    std::ofstream raw(folder.File("frames.raw"), std::ios::binary);
    for (int n = 0; n < kFrames; ++n) {
      for (uint16_t p : Pixels(n, eightBit)) {
        const char bytes[2] = {static_cast<char>(p & 0xFF), static_cast<char>(p >> 8)};
        raw.write(bytes, 2);
      }
    }
  }
  const std::string script =
      "import os, sys, warnings\nimport numpy as np\nfrom astropy.io import fits\nwarnings.simplefilter('ignore')\n"
      "os.chdir(" + ShellCommand::Quoted(folder.Path().string()) + ")\n" +
      "frames = np.fromfile('frames.raw', dtype='<u2').reshape(" + std::to_string(kFrames) + ", " +
      std::to_string(kHeight) + ", " + std::to_string(kWidth) + ")\n" + body;
  const std::string path = folder.File("script.py");
  std::ofstream(path) << script;
  const ShellCommand::Output run = ShellCommand::Run("/usr/bin/python3 " + ShellCommand::Quoted(path));
  EXPECT_EQ(run.status, 0) << run.text;
  return run.status == 0 ? run.text : std::string();
}

// A recording in another format holding the frames of Pixels().
struct Source {
  const char* name;
  // Writes it into the folder and gives the path to open.
  std::function<std::string(const TempDir&)> make;
  bool eightBit;
  bool timed;    // the frames' start times are known
  bool exposed;  // their exposure is known
  size_t files;
  const char* headerPrefix;  // of the format's header keys in an ADV copy
};

std::string FitsCube(const TempDir& folder, bool eightBit, bool timed) {
  // FITS readers put the first row stored at the bottom: numpy's row 0 is
  // written last.
  std::string body = std::string("h = fits.PrimaryHDU(frames[:, ::-1, :]") + (eightBit ? ".astype(np.uint8)" : "") +
                     ")\n";
  if (timed) body += "h.header['DATE-OBS'] = '2026-03-14T21:37:05.120'\nh.header['EXPTIME'] = 0.04\n";
  Astropy(folder, eightBit, body + "h.writeto('cube.fits')\n");
  return folder.File("cube.fits");
}

std::string FitsSeries(const TempDir& folder) {
  Astropy(folder, false,
          "for n in range(len(frames)):\n"
          "    h = fits.PrimaryHDU(frames[n][::-1])\n"
          "    h.header['DATE-OBS'] = '2026-03-14T21:37:05.%03d' % (120 + 40 * n)\n"
          "    h.header['EXPTIME'] = 0.04\n"
          "    h.writeto('night%05d.fit' % (n + 1))\n");
  return folder.File("night00001.fit");
}

const Source kSources[] = {
    {"Ser16LittleEndian", [](const TempDir& f) { return Ser(16, 0, true).Write(f.File("le.ser")); }, false, true,
     false, 1, "SER-"},
    {"Ser16BigEndian", [](const TempDir& f) { return Ser(16, 1, true).Write(f.File("be.ser")); }, false, true, false,
     1, "SER-"},
    {"Ser16WithoutTrailer", [](const TempDir& f) { return Ser(16, 0, false).Write(f.File("untimed.ser")); }, false,
     false, false, 1, "SER-"},
    {"Ser8Bit", [](const TempDir& f) { return Ser(8, 0, true).Write(f.File("eight.ser")); }, true, true, false, 1,
     "SER-"},
    {"Ser8BitWithoutTrailer", [](const TempDir& f) { return Ser(8, 0, false).Write(f.File("eight-untimed.ser")); },
     true, false, false, 1, "SER-"},
    {"FitsCube", [](const TempDir& f) { return FitsCube(f, false, true); }, false, true, true, 1, "FITS-"},
    {"FitsCube8BitUntimed", [](const TempDir& f) { return FitsCube(f, true, false); }, true, false, false, 1,
     "FITS-"},
    {"FitsSeries", FitsSeries, false, true, true, kFrames, "FITS-"},
};

std::string SourceName(const ::testing::TestParamInfo<Source>& info) { return info.param.name; }

class OtherFormatExportTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    source_ = GetParam().make(folder_);
    ASSERT_FALSE(::testing::Test::HasFailure());
  }

  std::vector<std::string> SourceFiles() const {
    if (GetParam().files == 1) return {source_};
    std::vector<std::string> files;
    for (size_t n = 1; n <= GetParam().files; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "night%05zu.fit", n);
      files.push_back(folder_.File(name));
    }
    return files;
  }

  ToolRunner::Output Export(const std::string& format, const std::string& output,
                            const std::vector<std::string>& more = {}) const {
    std::vector<std::string> arguments = {"export", source_, "--format", format, "-o", output};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Tool(folder_, arguments);
  }

  // `tavrin frame` of frame `n` of `path`, checked to have succeeded.
  ordered_json Frame(const std::string& path, int n) const {
    const ToolRunner::Output run = Tool(folder_, {"frame", path, std::to_string(n)});
    EXPECT_EQ(run.exitStatus, 0) << path << " " << n << ": " << run.err;
    return run.Json();
  }

  // Every frame of `copy` shows the source's pixels, and its start time
  // where the source knows it.
  void ExpectSameFrames(const std::string& copy) const {
    for (int n = 0; n < kFrames; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      const ordered_json original = Frame(source_, n);
      const ordered_json copied = Frame(copy, n);
      EXPECT_EQ(original["pixels_sha256"], SmallRecording::Sha256OfPixels(Pixels(n, GetParam().eightBit)));
      EXPECT_EQ(copied["pixels_sha256"], original["pixels_sha256"]);
      if (GetParam().timed) {
        EXPECT_EQ(original["start_timestamp"], StartOf(n));
        EXPECT_EQ(copied["start_timestamp"], original["start_timestamp"]);
      }
    }
  }

  TempDir folder_;
  std::string source_;
};

// An ADV copy, plain and Lagarith16, is lossless: every frame's pixels and
// start time as the source has them, the source's identity and whole header
// in the copy's metadata, and the size ratio printed as the files' sizes
// give it.
TEST_P(OtherFormatExportTest, AdvCopyKeepsEveryFrameAndTheHeaderAndTellsItsSize) {
  const Source& source = GetParam();
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "Lagarith16" : "uncompressed");
    const std::string copy = folder_.File(compress ? "copy-lag.adv" : "copy.adv");
    const ToolRunner::Output run = Export("adv", copy, compress ? std::vector<std::string>{"--compress"}
                                                                : std::vector<std::string>{});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const ordered_json doc = run.Json();
    EXPECT_EQ(KeysOf(doc), (std::vector<std::string>{"frames_written", "output", "size_ratio"}));
    EXPECT_EQ(doc["frames_written"], kFrames);

    uintmax_t sourceBytes = 0;
    for (const std::string& file : SourceFiles()) sourceBytes += std::filesystem::file_size(file);
    const double ratio = static_cast<double>(std::filesystem::file_size(copy)) / static_cast<double>(sourceBytes);
    ASSERT_TRUE(doc["size_ratio"].is_number()) << doc.dump();
    EXPECT_DOUBLE_EQ(doc["size_ratio"].get<double>(), ratio);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f %%", ratio * 100.0);
    const std::string of = source.files == 1 ? source_
                                             : "the " + std::to_string(source.files) + " files " +
                                                   SourceFiles().front() + " to " + SourceFiles().back();
    EXPECT_NE(run.err.find("tavrin: " + copy + " is " + percent + " of " + of + " (lossless)\n"), std::string::npos)
        << run.err;

    ExpectSameFrames(copy);

    const ToolRunner::Output info = Tool(folder_, {"info", copy});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    const ordered_json described = info.Json();
    EXPECT_EQ(described["width"], kWidth);
    EXPECT_EQ(described["height"], kHeight);
    EXPECT_EQ(described["main"]["frame_count"], kFrames);
    const ordered_json metadata = described["system_metadata"];
    auto value = [&metadata](const std::string& key) -> std::string {
      for (const ordered_json& tag : metadata) {
        if (tag[0] == key) return tag[1];
      }
      return "(none)";
    };
    // The source's own header, every entry of it, under its format's name.
    const ToolRunner::Output sourceInfo = Tool(folder_, {"info", source_});
    ASSERT_EQ(sourceInfo.exitStatus, 0) << sourceInfo.err;
    const ordered_json header = sourceInfo.Json()[source.headerPrefix[0] == 'S' ? "ser" : "fits"];
    ASSERT_FALSE(header.empty());
    size_t prefixed = 0;
    for (const ordered_json& tag : metadata) {
      if (tag[0].get<std::string>().rfind(source.headerPrefix, 0) == 0) ++prefixed;
    }
    EXPECT_EQ(prefixed, header.size());
    for (const ordered_json& entry : header) {
      EXPECT_NE(value(source.headerPrefix + entry[0].get<std::string>()), "(none)") << entry.dump();
    }
    if (source.headerPrefix == std::string("SER-")) {
      EXPECT_EQ(value("SER-Instrument"), "QHY174M");
      EXPECT_EQ(value("OBSERVER"), "A. Observer");
      EXPECT_EQ(value("CAMERA-MODEL"), "QHY174M");
      EXPECT_EQ(value("TELESCOPE"), "C11");
    } else {
      EXPECT_EQ(value("FITS-NAXIS1"), std::to_string(kWidth));
    }
  }
}

// A SER copy reads back through the tool's SER reader with the source's
// pixels and times (none where the source has none), and Siril reads it as the same pictures: its own SER
// written from ours (a crop to the whole frame) gives the same pixels again.
TEST_P(OtherFormatExportTest, SerCopyReadsBackInTheToolAndInSiril) {
  const std::string copy = folder_.File("copy.ser");
  const ToolRunner::Output run = Export("ser", copy);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.Json()["frames_written"], kFrames);
  EXPECT_FALSE(run.Json().contains("size_ratio"));
  ExpectSameFrames(copy);
  // Times nobody knows stay unknown: no trailer of made-up dates.
  const ToolRunner::Output info = Tool(folder_, {"info", copy});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_EQ(info.Json()["frame_times"], GetParam().timed);
  // Nor a date in the header (DateTime and DateTime_UTC, its last 16 bytes).
  const std::vector<uint8_t> bytes = tavrintest::ReadFileBytes(copy);
  ASSERT_GT(bytes.size(), 178u);
  EXPECT_EQ(std::count(bytes.begin() + 162, bytes.begin() + 178, 0) == 16, !GetParam().timed);

  if (!ShellCommand::Available("siril-cli")) GTEST_SKIP() << "Siril is not installed";
  const std::string folder = folder_.Path().string();
  std::ofstream(folder_.File("crop.ssf")) << "requires 1.0.0\nseqcrop copy 0 0 " << kWidth << " " << kHeight
                                          << " -prefix=siril_\n";
  const ShellCommand::Output cropped = ShellCommand::Run("siril-cli -d " + ShellCommand::Quoted(folder) + " -s " +
                                                         ShellCommand::Quoted(folder_.File("crop.ssf")) +
                                                         " </dev/null");
  ASSERT_EQ(cropped.status, 0) << cropped.text;
  for (int n = 0; n < kFrames; ++n) {
    EXPECT_EQ(Frame(folder_.File("siril_copy.ser"), n)["pixels_sha256"],
              SmallRecording::Sha256OfPixels(Pixels(n, GetParam().eightBit)))
        << "frame " << n;
  }
}

// Each FITS file passes fitsverify and holds the frame for astropy, upright
// by its ROWORDER; DATE-OBS only where the source has times, EXPTIME only
// where it knows the exposure (SER never does).
TEST_P(OtherFormatExportTest, FitsCopyPassesFitsverifyAndAstropyReadsTheFrames) {
  ASSERT_TRUE(ShellCommand::Available("fitsverify"));
  const ToolRunner::Output run = Export("fits", folder_.File("copy-[FRAMENR].fits"));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.Json()["frames_written"], kFrames);
  for (int n = 1; n <= kFrames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "copy-%05d.fits", n);
    const ShellCommand::Output verify = ShellCommand::Run("fitsverify -q " + ShellCommand::Quoted(folder_.File(name)));
    EXPECT_EQ(verify.status, 0) << verify.text;
  }
  const std::string read = Astropy(folder_, GetParam().eightBit,
                                   "for n in range(len(frames)):\n"
                                   "    d, h = fits.getdata('copy-%05d.fits' % (n + 1), header=True)\n"
                                   "    upright = d if h.get('ROWORDER') == 'TOP-DOWN' else d[::-1]\n"
                                   "    print(np.array_equal(upright, frames[n]), 'DATE-OBS' in h, 'EXPTIME' in h,"
                                   " h.get('DATE-OBS'))\n");
  std::ostringstream expected;
  for (int n = 0; n < kFrames; ++n) {
    char date[40] = "None";
    if (GetParam().timed) std::snprintf(date, sizeof date, "2026-03-14T21:37:05.%03d000", 120 + 40 * n);
    expected << "True " << (GetParam().timed ? "True " : "False ") << (GetParam().exposed ? "True " : "False ") << date
             << "\n";
  }
  EXPECT_EQ(read, expected.str());
}

// The videos hold every frame at the rate the source's times give (the
// start times where the format has no mid-exposure ones); without times the
// assumed interval of a tenth of a second.
TEST_P(OtherFormatExportTest, VideosHaveEveryFrameAtTheRateOfTheSourceTimes) {
  for (const char* format : {"avi", "mp4"}) {
    SCOPED_TRACE(format);
    const std::string video = folder_.File(std::string("copy.") + format);
    const ToolRunner::Output run = Export(format, video);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const ShellCommand::Output probe = tavrintest::ProbeVideoEntries(video, "stream=nb_read_frames,avg_frame_rate");
    ASSERT_EQ(probe.status, 0) << probe.text;
    EXPECT_NE(probe.text.find("nb_read_frames=" + std::to_string(kFrames)), std::string::npos) << probe.text;
    EXPECT_NE(probe.text.find(GetParam().timed ? "avg_frame_rate=25/1" : "avg_frame_rate=10/1"), std::string::npos)
        << probe.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, OtherFormatExportTest, ::testing::ValuesIn(kSources), SourceName);

// The rows of a light curve, its '#' comment lines (which name the file)
// left out.
std::vector<std::string> CurveRows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  }
  return rows;
}

// A light curve of a SER or FITS recording and of its ADV copy are the same
// curve: times and every measured column. A SER gives its frames' start
// times, never 2010-01-01; --recover has nothing to rebuild there.
TEST(OtherFormatPhotometryTest, RecordingAndItsAdvCopyGiveTheSameCurve) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> make;
    std::vector<std::string> more;
    const char* firstTime;  // timeUtc of frame 1
  };
  const Case cases[] = {
      {"ser", [](const TempDir& f) { return Ser(16, 1, true).Write(f.File("star.ser")); }, {},
       "2026-03-14T21:37:05.120000000Z"},
      {"ser with --recover", [](const TempDir& f) { return Ser(16, 0, true).Write(f.File("star.ser")); },
       {"--recover", "fast"}, "2026-03-14T21:37:05.120000000Z"},
      // Mid-exposure: DATE-OBS plus half of EXPTIME.
      {"fits series", FitsSeries, {}, "2026-03-14T21:37:05.140000000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string source = c.make(folder);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::string copy = folder.File("copy.adv");
    const ToolRunner::Output exported = Tool(folder, {"export", source, "--format", "adv", "--compress", "-o", copy});
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;

    std::vector<std::vector<std::string>> curves;
    for (const std::string& path : {source, copy}) {
      const std::string csv = path + ".csv";
      std::vector<std::string> arguments = {"photometry", path, "--star", "24,20", "-o", csv};
      arguments.insert(arguments.end(), c.more.begin(), c.more.end());
      const ToolRunner::Output run = Tool(folder, arguments);
      ASSERT_EQ(run.exitStatus, 0) << path << ": " << run.err;
      EXPECT_EQ(run.Json()["frames_measured"], kFrames);
      EXPECT_EQ(run.Json()["flagged_frames"], 0);
      curves.push_back(CurveRows(csv));
    }
    ASSERT_EQ(curves[0].size(), static_cast<size_t>(kFrames + 1));
    EXPECT_EQ(curves[1], curves[0]);
    EXPECT_NE(curves[0][1].find(c.firstTime), std::string::npos) << curves[0][1];
    // The star was measured: its signal is well above nothing.
    std::stringstream row(curves[0][1]);
    std::string frame, time, signal;
    std::getline(row, frame, ',');
    std::getline(row, time, ',');
    std::getline(row, signal, ',');
    EXPECT_GT(std::stod(signal), 10000.0) << curves[0][1];
  }
}

// A SER without its trailer has no frame times: the light curve leaves both
// time fields of every row empty instead of dating the frames 2010-01-01,
// and measures the star all the same.
TEST(OtherFormatPhotometryTest, RecordingWithoutTimesLeavesTheTimeFieldsEmpty) {
  TempDir folder;
  const std::string source = Ser(16, 0, false).Write(folder.File("untimed.ser"));
  const std::string csv = folder.File("untimed.csv");
  const ToolRunner::Output run = Tool(folder, {"photometry", source, "--star", "24,20", "-o", csv});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> rows = CurveRows(csv);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames + 1));
  for (size_t k = 1; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k]);
    std::vector<std::string> fields;
    std::stringstream row(rows[k]);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // A trailing empty field is not returned by getline.
    if (!rows[k].empty() && rows[k].back() == ',') fields.emplace_back();
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(fields[0], std::to_string(k));
    EXPECT_EQ(fields[1], "");
    EXPECT_GT(std::stod(fields[2]), 10000.0);
    EXPECT_EQ(fields.back(), "");
  }
}

// A SER whose FrameCount promises more than the file holds exports the
// whole frames present, and says so with the reader's own note.
TEST(OtherFormatExportCutTest, CutShortSerExportsTheWholeFramesPresent) {
  TempDir folder;
  HandMadeSer ser = Ser(16, 0, false);
  ser.frameCountField = kFrames + 3;
  // Half of the last frame is missing.
  ser.cutBytes = static_cast<size_t>(kWidth) * kHeight;
  const std::string path = ser.Write(folder.File("cut.ser"));
  const std::string copy = folder.File("cut.adv");
  const ToolRunner::Output run = Tool(folder, {"export", path, "--format", "adv", "-o", copy});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.Json()["frames_written"], kFrames - 1);
  EXPECT_NE(run.err.find("tavrin: " + path + ": FrameCount says " + std::to_string(kFrames + 3) +
                         " but the file holds " + std::to_string(kFrames - 1)),
            std::string::npos)
      << run.err;
  for (int n = 0; n < kFrames - 1; ++n) {
    const ToolRunner::Output frame = Tool(folder, {"frame", copy, std::to_string(n)});
    ASSERT_EQ(frame.exitStatus, 0) << frame.err;
    EXPECT_EQ(frame.Json()["pixels_sha256"], SmallRecording::Sha256OfPixels(Pixels(n, false))) << n;
  }
  // A range past the frames present is refused with the frames there are.
  const ToolRunner::Output past =
      Tool(folder, {"export", path, "--format", "adv", "-o", folder.File("past.adv"), "--last", "5"});
  EXPECT_EQ(past.exitStatus, 1);
  EXPECT_NE(past.err.find("not within the recording's 1 to " + std::to_string(kFrames - 1)), std::string::npos)
      << past.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("past.adv")));
}

}  // namespace

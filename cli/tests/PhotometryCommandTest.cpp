#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFile.h"
#include "AdvRecording.h"
#include "AdvFileBuilder.h"
#include "AdvFileSpec.h"
#include "DemoRecordingFixture.h"
#include "FileAccess.h"
#include "LightCurveMeasurement.h"
#include "LightCurveWriter.h"
#include "Photometry.h"
#include "SmallRecording.h"
#include "FileContents.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::ReadFileText;
using tavrintest::TempDir;
using libtavrinfile::AdvFileBuilder;
using libtavrinfile::LightCurveWriter;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using nlohmann::ordered_json;

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  return fields;
}

// A light curve read as the occultation timing programs read the R-OTE/PyOTE
// form: the first line starts with '#', every '#' line is skipped, the header
// starts with "FrameNum,timeInfo", then each row gives the frame number, the
// time in brackets as hh:mm:ss.ssss, and in columns 3 to 6, by position
// whatever the header calls them, the target and references 1 to 3, each
// taken when its field is not empty.
struct LightCurve {
  static constexpr size_t kSignalColumns = 4;
  std::vector<std::string> header;
  std::vector<std::string> comments;
  std::vector<int64_t> frames;
  std::vector<double> seconds;  // of the day, from timeInfo
  // By position: [0] the target, [1..3] the references; a star whose field
  // is empty in every row has no values.
  std::vector<double> signals[kSignalColumns];
  std::vector<std::map<std::string, std::string>> rows;  // every column, for the extra ones
  std::string problem;          // what broke the reading, if anything

  static LightCurve Read(const std::string& path) {
    LightCurve curve;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line.empty() || line[0] != '#') {
      curve.problem = "the first line does not start with #";
      return curve;
    }
    curve.comments.push_back(line);
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '#') {
        curve.comments.push_back(line);
        continue;
      }
      if (curve.header.empty()) {
        if (line.rfind("FrameNum,timeInfo", 0) != 0) {
          curve.problem = "no FrameNum,timeInfo header: " + line;
          return curve;
        }
        curve.header = Split(line);
        continue;
      }
      const std::vector<std::string> fields = Split(line);
      if (fields.size() != curve.header.size()) {
        curve.problem = "row of " + std::to_string(fields.size()) + " fields: " + line;
        return curve;
      }
      std::map<std::string, std::string> row;
      for (size_t i = 0; i < fields.size(); ++i) row[curve.header[i]] = fields[i];
      curve.rows.push_back(row);
      curve.frames.push_back(std::stoll(fields[0]));
      const std::string& time = fields[1];
      int h = 0;
      int m = 0;
      double s = 0.0;
      if (time.size() != 15 || time.front() != '[' || time.back() != ']' ||
          std::sscanf(time.c_str(), "[%2d:%2d:%lf]", &h, &m, &s) != 3) {
        curve.problem = "time not [hh:mm:ss.ssss]: " + time;
        return curve;
      }
      curve.seconds.push_back(h * 3600.0 + m * 60.0 + s);
      for (size_t star = 0; star < kSignalColumns && 2 + star < fields.size(); ++star) {
        const std::string& field = fields[2 + star];
        if (field.empty()) continue;
        size_t used = 0;
        const double value = std::stod(field, &used);
        if (used != field.size()) {
          curve.problem = "signal not a number: " + field;
          return curve;
        }
        curve.signals[star].push_back(value);
      }
    }
    if (curve.header.empty()) curve.problem = "no header";
    // A star is in every row or in none: a reader that takes a field when
    // it is not empty would otherwise mix stars up.
    for (size_t star = 0; star < kSignalColumns; ++star) {
      if (!curve.signals[star].empty() && curve.signals[star].size() != curve.frames.size()) {
        curve.problem = "signal column " + std::to_string(star + 3) + " is empty in some rows only";
      }
    }
    return curve;
  }
};

// The demo is written once for the test run (see DemoRecordingFixture);
// every test measures the same file.
class PhotometryDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(demo_->exitStatus, 0) << demo_->err;
    const ordered_json doc = demo_->Json();
    ASSERT_TRUE(doc.contains("occultation")) << demo_->out;
    event_ = doc["occultation"];
  }
  static std::string Demo() { return DemoRecordingFixture::Get().path(); }
  ToolRunner::Output Tool(const std::vector<std::string>& arguments) {
    return ToolRunner::Run(arguments, folder_.Path().string());
  }
  std::string TargetText() const {
    return std::to_string(event_["star_x"].get<double>()) + "," + std::to_string(event_["star_y"].get<double>());
  }

  // The brightest unsaturated star of frame 0 well inside the frame and away
  // from the target: a reference.
  std::string ReferenceText() const {
    FileAccess access;
    AdvFile file;
    EXPECT_TRUE(access.OpenForReading(Demo()));
    EXPECT_EQ(file.ReadHeader(access).code(), 0);
    EXPECT_EQ(file.ReadFrame(access, 0).code(), 0);
    const std::vector<uint16_t>& pixels = file.currentFrame()->pixels;
    const int w = static_cast<int>(file.width());
    const int h = static_cast<int>(file.height());
    int bestX = 0;
    int bestY = 0;
    int best = 0;
    for (int y = 40; y < h - 40; ++y) {
      for (int x = 40; x < w - 40; ++x) {
        const int v = pixels[static_cast<size_t>(y) * w + x];
        if (v >= 30000 || v <= best) continue;
        if (std::hypot(x - event_["star_x"].get<double>(), y - event_["star_y"].get<double>()) < 60) continue;
        bool nearSaturation = false;
        for (int dy = -25; dy <= 25 && !nearSaturation; ++dy) {
          for (int dx = -25; dx <= 25; ++dx) nearSaturation |= pixels[static_cast<size_t>(y + dy) * w + x + dx] == 65535;
        }
        if (nearSaturation) continue;
        best = v;
        bestX = x;
        bestY = y;
      }
    }
    return std::to_string(bestX) + "," + std::to_string(bestY);
  }

  const ToolRunner::Output* demo_ = &DemoRecordingFixture::Get().run();
  // For what a test writes itself.
  TempDir folder_;
  ordered_json event_;
};

TEST_F(PhotometryDemoTest, DemoReportsItsOccultation) {
  EXPECT_GE(event_["star_x"].get<double>(), 40.0);
  EXPECT_LE(event_["star_x"].get<double>(), 600.0);
  EXPECT_GE(event_["star_y"].get<double>(), 40.0);
  EXPECT_LE(event_["star_y"].get<double>(), 440.0);
  const int first = event_["first_frame_index"].get<int>();
  const int last = event_["last_frame_index"].get<int>();
  EXPECT_GT(first, 0);
  EXPECT_GE(last, first);
  EXPECT_LT(last, 199);
}

// A simple threshold on the target's signal (half its median) finds exactly
// the frames the demo names, which are also the frames flagged lost; the
// reference is never flagged, and the times step by the 40 ms frame interval.
TEST_F(PhotometryDemoTest, FindsTheDemoOccultationAtItsFrames) {
  const std::string csv = folder_.File("curve.csv");
  const ToolRunner::Output run = Tool({"photometry", Demo(), "--star", TargetText(), "--star", ReferenceText(), "-o", csv});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const int first = event_["first_frame_index"].get<int>();
  const int last = event_["last_frame_index"].get<int>();
  const ordered_json summary = run.Json();
  EXPECT_EQ(summary["frames_measured"], 200);
  EXPECT_EQ(summary["flagged_frames"], last - first + 1);
  EXPECT_EQ(summary["output"], csv);

  const LightCurve curve = LightCurve::Read(csv);
  ASSERT_EQ(curve.problem, "");
  ASSERT_EQ(curve.frames.size(), 200u);
  const std::vector<double>& target = curve.signals[0];
  EXPECT_TRUE(curve.signals[2].empty());
  EXPECT_TRUE(curve.signals[3].empty());
  std::vector<double> sorted = target;
  std::sort(sorted.begin(), sorted.end());
  const double threshold = sorted[sorted.size() / 2] / 2.0;
  std::set<int64_t> dark;
  std::set<int64_t> lost;
  std::set<int64_t> expected;
  for (size_t i = 0; i < curve.frames.size(); ++i) {
    EXPECT_EQ(curve.frames[i], static_cast<int64_t>(i) + 1);
    if (target[i] < threshold) dark.insert(curve.frames[i]);
    if (std::stoi(curve.rows[i].at("flags-target")) & 1) lost.insert(curve.frames[i]);
    EXPECT_EQ(curve.rows[i].at("flags-ref1"), "0");
    ASSERT_EQ(curve.signals[1].size(), curve.frames.size());
    EXPECT_GT(curve.signals[1][i], 1000.0);
    if (i > 0) {
      EXPECT_NEAR(curve.seconds[i] - curve.seconds[i - 1], 0.04, 1e-6);
    }
  }
  for (int index = first; index <= last; ++index) expected.insert(index + 1);  // FrameNum counts from 1
  EXPECT_EQ(dark, expected);
  EXPECT_EQ(lost, expected);
  // While hidden the target reads the sky: far below the threshold.
  for (int index = first; index <= last; ++index) EXPECT_LT(std::fabs(target[static_cast<size_t>(index)]), threshold / 4);

  // Frame 1 starts at 21:37:05.120 and lasts 40 ms: its middle.
  EXPECT_EQ(curve.rows[0].at("timeInfo"), "[21:37:05.1400]");
  EXPECT_EQ(curve.rows[0].at("timeUtc"), "2026-03-14T21:37:05.140000000Z");
  EXPECT_EQ(curve.rows[199].at("timeUtc"), "2026-03-14T21:37:13.100000000Z");
  const std::string text = ReadFileText(csv);
  EXPECT_NE(text.find("# source: " + Demo() + "\n"), std::string::npos);
  EXPECT_NE(text.find("mid-exposure"), std::string::npos);
  EXPECT_NE(text.find("aperture radius: 5 px; sky annulus: 10 to 16 px"), std::string::npos);
}

TEST_F(PhotometryDemoTest, MeasuresARangeWithTheFileFrameNumbers) {
  const std::string csv = folder_.File("range.csv");
  const ToolRunner::Output run = Tool({"photometry", Demo(), "--star", TargetText(), "--first", "90", "--last", "110",
                                       "--aperture", "4.5", "--annulus", "8,14", "--box", "15", "-o", csv});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.Json()["frames_measured"], 21);
  const LightCurve curve = LightCurve::Read(csv);
  ASSERT_EQ(curve.problem, "");
  ASSERT_EQ(curve.frames.size(), 21u);
  EXPECT_EQ(curve.frames.front(), 90);
  EXPECT_EQ(curve.frames.back(), 110);
  EXPECT_EQ(curve.header,
            (std::vector<std::string>{"FrameNum", "timeInfo", "signal-target", "signal-ref1", "signal-ref2", "signal-ref3",
                                      "sky-target", "x-target", "y-target", "flags-target", "timeUtc"}));
  EXPECT_NE(ReadFileText(csv).find("aperture radius: 4.5 px; sky annulus: 8 to 14 px"), std::string::npos);
}

// Whatever the number of stars, columns 3 to 6 are the target and
// references 1 to 3 for a reader that goes by position: a star not measured
// leaves its field empty, and the sky, centroid and flags columns come only
// after those four, never where a reference is looked for.
TEST(PhotometryCommandTest, SignalColumnsStayInPlaceForOneToFourStars) {
  TempDir folder;
  constexpr uint32_t kW = 96;
  constexpr uint32_t kH = 64;
  struct Star {
    uint32_t x, y;
    int amplitude;
  };
  // Each star: its peak plus four neighbours of half the peak on a sky of
  // 1000, a signal of 3 x amplitude.
  const Star stars[] = {{24, 20, 8000}, {72, 20, 6000}, {24, 44, 4000}, {72, 44, 2000}};
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  for (int n = 0; n < 3; ++n) {
    std::vector<uint16_t> pixels(kW * kH, 1000);
    for (const Star& star : stars) {
      pixels[star.y * kW + star.x] = static_cast<uint16_t>(1000 + star.amplitude);
      for (const int d : {-1, 1}) {
        pixels[star.y * kW + star.x + d] = static_cast<uint16_t>(1000 + star.amplitude / 2);
        pixels[(star.y + d) * kW + star.x] = static_cast<uint16_t>(1000 + star.amplitude / 2);
      }
    }
    description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                       AdvFileBuilder::RawPayload16(pixels)));
  }
  const std::string recording = folder.File("four.adv");
  SmallRecording::Write(description, recording);

  const char* const names[] = {"target", "ref1", "ref2", "ref3"};
  for (size_t measured = 1; measured <= 4; ++measured) {
    SCOPED_TRACE(std::to_string(measured) + " stars");
    const std::string csv = folder.File("curve" + std::to_string(measured) + ".csv");
    std::vector<std::string> arguments = {"photometry", recording, "-o", csv};
    for (size_t k = 0; k < measured; ++k) {
      arguments.insert(arguments.end(),
                       {"--star", std::to_string(stars[k].x) + "," + std::to_string(stars[k].y)});
    }
    const ToolRunner::Output run = ToolRunner::Run(arguments, folder.Path().string());
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    const LightCurve curve = LightCurve::Read(csv);
    ASSERT_EQ(curve.problem, "");
    ASSERT_EQ(curve.frames.size(), 3u);
    std::vector<std::string> header = {"FrameNum",    "timeInfo",    "signal-target",
                                       "signal-ref1", "signal-ref2", "signal-ref3"};
    for (size_t k = 0; k < measured; ++k) {
      for (const char* column : {"sky-", "x-", "y-", "flags-"}) header.push_back(column + std::string(names[k]));
    }
    header.push_back("timeUtc");
    EXPECT_EQ(curve.header, header);
    for (size_t k = 0; k < LightCurve::kSignalColumns; ++k) {
      SCOPED_TRACE(names[k]);
      if (k >= measured) {
        EXPECT_TRUE(curve.signals[k].empty());
        continue;
      }
      ASSERT_EQ(curve.signals[k].size(), 3u);
      for (double signal : curve.signals[k]) EXPECT_NEAR(signal, 3.0 * stars[k].amplitude, 1.0);
      for (const auto& row : curve.rows) {
        EXPECT_EQ(row.at("x-" + std::string(names[k])), std::to_string(stars[k].x) + ".000");
        EXPECT_EQ(row.at("sky-" + std::string(names[k])), "1000.00");
      }
    }
  }
}

// Frames that cannot be read end the measurement: exit 1, the frame named,
// no CSV left that could pass for a whole light curve. A target that is the
// recording itself, also through a link, is refused and the recording kept.
TEST(PhotometryCommandTest, DamagedFramesAndTheRecordingAsTargetFail) {
  TempDir folder;
  constexpr uint32_t kW = 48;
  constexpr uint32_t kH = 40;
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  for (int n = 0; n < 5; ++n) {
    std::vector<uint16_t> pixels(kW * kH, 1000);
    pixels[20 * kW + 24] = 9000;
    pixels[20 * kW + 25] = 6000;
    pixels[21 * kW + 24] = 6000;
    description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                       AdvFileBuilder::RawPayload16(pixels)));
  }
  const std::string good = folder.File("good.adv");
  SmallRecording::Write(description, good);
  description.frames[2].magic = 0;
  const std::string broken = folder.File("broken.adv");
  SmallRecording::Write(description, broken);
  std::filesystem::create_symlink(good, folder.File("link.csv"));
  const std::string before = ReadFileText(good);

  struct Case {
    const char* name;
    std::string source;
    std::string target;
    std::string message;
  };
  const Case cases[] = {
      {"damaged frame", broken, folder.File("broken.csv"), "frame 3 cannot be read"},
      {"recording as target", good, good, "would overwrite the recording"},
      {"recording through a link", good, folder.File("link.csv"), "would overwrite the recording"},
      {"missing folder", good, folder.File("no/curve.csv"),
       "cannot write " + folder.File("no/curve.csv") + ": " + std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRunner::Output run =
        ToolRunner::Run({"photometry", c.source, "--star", "24,20", "-o", c.target}, folder.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("broken.csv")));
  EXPECT_EQ(ReadFileText(good), before);

  // The frames around the damage measure.
  const ToolRunner::Output around = ToolRunner::Run(
      {"photometry", broken, "--star", "24,20", "--last", "2", "-o", folder.File("around.csv")}, folder.Path().string());
  EXPECT_EQ(around.exitStatus, 0) << around.err;
  const LightCurve curve = LightCurve::Read(folder.File("around.csv"));
  EXPECT_EQ(curve.problem, "");
  EXPECT_EQ(curve.frames, (std::vector<int64_t>{1, 2}));
}

// Bad requests exit 2 with a message that says what is wrong, and write nothing.
TEST(PhotometryCommandTest, BadRequestsExitWith2) {
  TempDir folder;
  AdvFileSpec description;
  description.width = 48;
  description.height = 40;
  AdvFrameSpec frame;
  frame.startTimestamp = 500'000'000'000'000'000;
  frame.midTimestamp = frame.startTimestamp + 20'000'000;
  frame.payload = AdvFileBuilder::RawPayload16(std::vector<uint16_t>(48 * 40, 1000));
  description.frames.push_back(frame);
  const std::string file = folder.File("small.adv");
  SmallRecording::Write(description, file);
  const std::string csv = folder.File("curve.csv");

  struct Case {
    std::vector<std::string> more;
    std::string message;
  };
  const Case cases[] = {
      {{"--star", "48,10"}, "outside the frame of 48 x 40 pixels"},
      {{"--star", "10,-1"}, "outside the frame"},
      {{"--star", "10,10", "--star", "20,45"}, "outside the frame"},
      {{"--star", "10,10", "--aperture", "0"}, "aperture radius must be above 0"},
      {{"--star", "10,10", "--aperture", "-3"}, "aperture radius must be above 0"},
      {{"--star", "10,10", "--annulus", "8,8"}, "inner radius below its outer"},
      {{"--star", "10,10", "--annulus", "9,5"}, "inner radius below its outer"},
      {{"--star", "10,10", "--aperture", "6", "--annulus", "5,9"}, "outside the aperture"},
      {{"--star", "10,10", "--annulus", "8"}, "--annulus must be R1,R2"},
      {{"--star", "1,1", "--star", "2,2", "--star", "3,3", "--star", "4,4", "--star", "5,5"}, "at most four"},
      {{"--star", "ten,10"}, "--star must be X,Y"},
      {{"--star", "10"}, "--star must be X,Y"},
      {{"--star", "10,10", "--box", "3"}, "search box"},
      {{}, "--star"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"photometry", file, "-o", csv};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    std::string line;
    for (const std::string& argument : c.more) line += " " + argument;
    SCOPED_TRACE(line);
    const ToolRunner::Output run = ToolRunner::Run(arguments, folder.Path().string());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(csv));
  }
}

}  // namespace

namespace {

// A light curve written the way the tool writes one, from points measured
// by any means; empty when the file cannot be written.
std::string CurveText(const std::string& path, const std::string& source, int64_t first, int64_t last,
                      const libtavrinfile::PhotometrySettings& settings,
                      const std::vector<libtavrinfile::StarPosition>& stars,
                      const std::vector<libtavrinfile::LightCurvePoint>& points) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return {};
  LightCurveWriter writer(file, static_cast<int32_t>(stars.size()));
  bool written = writer.WriteHeader(LightCurveWriter::Comments(source, first, last, settings, stars,
                                                                 libtavrinfile::LightCurveTimes::kMidExposure));
  for (const libtavrinfile::LightCurvePoint& point : points) {
    written = written && writer.WriteRow(int64_t{point.frameIndex} + 1, point.midTimestamp, point.measured);
  }
  written = std::fclose(file) == 0 && written;
  return written ? ReadFileText(path) : std::string();
}

}  // namespace

// The tool, the library's threaded measurement and a plain frame-by-frame
// loop over the reader must give the same light curve, byte for byte, for
// one to four stars and any range; where a damaged frame lies in the range
// all three stop at it, and the tool names it with the reader's reason.
TEST(PhotometryCommandTest, ToolLibraryAndSerialMeasurementAgree) {
  using libtavrinfile::LightCurveMeasurement;
  using libtavrinfile::LightCurvePoint;
  using libtavrinfile::Photometry;
  using libtavrinfile::PhotometryFrame;
  using libtavrinfile::PhotometrySettings;
  using libtavrinfile::StarPosition;
  TempDir folder;
  constexpr uint32_t kW = 80;
  constexpr uint32_t kH = 64;
  constexpr int kFrames = 14;
  constexpr int kDamaged = 9;  // counted from 1
  // Four stars drifting a pixel every other frame; the target fades out in
  // frames 5 to 7 and each frame's sky differs, so that rows differ.
  const int32_t starX[] = {16, 56, 20, 60};
  const int32_t starY[] = {14, 16, 46, 44};
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  for (int n = 0; n < kFrames; ++n) {
    std::vector<uint16_t> pixels(kW * kH);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(900 + n * 7 + (i * 37 + i / kW * 11) % 23);
    for (int s = 0; s < 4; ++s) {
      const int amplitude = (s == 0 && n >= 4 && n <= 6) ? 40 : 9000 - 1500 * s;
      const size_t x = static_cast<size_t>(starX[s] + n / 2);
      const size_t y = static_cast<size_t>(starY[s]);
      const auto add = [&pixels](size_t at, int value) { pixels[at] = static_cast<uint16_t>(pixels[at] + value); };
      add(y * kW + x, amplitude);
      add(y * kW + x - 1, amplitude / 2);
      add(y * kW + x + 1, amplitude / 2);
      add((y - 1) * kW + x, amplitude / 3);
      add((y + 1) * kW + x, amplitude / 3);
    }
    description.frames.push_back(AdvFrameSpec::Exposed(511'220'225'156'823'400 + n * 33'366'700LL, 33'333'500,
                                                       AdvFileBuilder::RawPayload16(pixels)));
  }
  description.frames[kDamaged - 1].magic = 0;
  const std::string recording = folder.File("stars.adv");
  SmallRecording::Write(description, recording);

  struct Case {
    const char* name;
    size_t stars;
    int first;
    int last;
    bool stopsAtTheDamage;
  };
  const Case cases[] = {
      {"target alone before the damage", 1, 1, 8, false},
      {"four stars before the damage", 4, 1, 8, false},
      {"two stars from frame 3", 2, 3, 8, false},
      {"three stars after the damage", 3, 10, 14, false},
      {"one frame", 4, 14, 14, false},
      {"whole recording", 4, 1, 14, true},
      {"damage first", 2, kDamaged, 14, true},
      {"damage last", 3, 6, kDamaged, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StarPosition> stars;
    std::vector<std::string> arguments = {"photometry", recording, "--first", std::to_string(c.first), "--last",
                                          std::to_string(c.last), "--aperture", "3", "--annulus", "6,9"};
    for (size_t s = 0; s < c.stars; ++s) {
      // Where the star is in the first measured frame.
      const StarPosition star{double(starX[s] + (c.first - 1) / 2), double(starY[s])};
      stars.push_back(star);
      arguments.insert(arguments.end(),
                       {"--star", LightCurveWriter::NumberText(star.x) + "," + LightCurveWriter::NumberText(star.y)});
    }
    const std::string csv = folder.File(std::string(c.name) + ".csv");
    arguments.insert(arguments.end(), {"-o", csv});
    const ToolRunner::Output tool = ToolRunner::Run(arguments, folder.Path().string());

    FileAccess access;
    ASSERT_TRUE(access.OpenForReading(recording));
    AdvFile file;
    ASSERT_TRUE(file.ReadHeader(access).ok());
    PhotometrySettings settings;
    settings.apertureRadius = 3;
    settings.annulusInner = 6;
    settings.annulusOuter = 9;
    std::string opened;
    const std::unique_ptr<libtavrinfile::AdvRecording> source = libtavrinfile::AdvRecording::Open(recording, opened);
    ASSERT_NE(source, nullptr) << opened;
    settings.saturationLevel = LightCurveMeasurement::SaturationLevel(*source);

    // The library, on several readers so that frames arrive out of order.
    LightCurveMeasurement::Request request;
    request.firstIndex = static_cast<uint32_t>(c.first - 1);
    request.lastIndex = static_cast<uint32_t>(c.last - 1);
    request.settings = settings;
    request.stars = stars;
    request.workerCount = 3;
    // Only the measuring thread touches it until Wait() returns.
    std::vector<uint32_t> progress;
    request.progress = [&progress](uint32_t done) { progress.push_back(done); };
    std::string error;
    std::unique_ptr<LightCurveMeasurement> measurement = LightCurveMeasurement::Start(*source, request, error);
    ASSERT_NE(measurement, nullptr) << error;
    const LightCurveMeasurement::Outcome outcome = measurement->Wait();

    // Serially, frame after frame, until a frame cannot be read.
    Photometry photometry;
    ASSERT_EQ(photometry.Start(settings, stars, int32_t{kW}, int32_t{kH}), Photometry::kOk);
    std::vector<LightCurvePoint> serial;
    int unreadable = 0;
    AdvResult unreadableResult;
    for (int n = c.first; n <= c.last; ++n) {
      const AdvResult read = file.ReadFrame(access, n - 1);
      if (!read.ok()) {
        unreadable = n;
        unreadableResult = read;
        break;
      }
      LightCurvePoint point;
      point.frameIndex = n - 1;
      point.midTimestamp = file.currentFrame()->midTimestamp;
      ASSERT_EQ(photometry.Measure(file.currentFrame()->pixels.data(), int32_t{kW}, int32_t{kH}, point.measured),
                Photometry::kOk);
      serial.push_back(point);
    }

    if (c.stopsAtTheDamage) {
      EXPECT_EQ(unreadable, kDamaged);
      EXPECT_EQ(tool.exitStatus, 1);
      EXPECT_EQ(tool.out, "");
      EXPECT_EQ(tool.err, "tavrin: frame " + std::to_string(kDamaged) + " cannot be read: " +
                              unreadableResult.Message() +
                              "; measure the frames before and after it with --first and --last\n");
      EXPECT_FALSE(std::filesystem::exists(csv));
      ASSERT_EQ(outcome, LightCurveMeasurement::Outcome::kFailed);
      EXPECT_EQ(measurement->failure().frameIndex, kDamaged - 1);
      EXPECT_EQ(measurement->failure().read.Message(), std::string(unreadableResult.Message()));
      EXPECT_EQ(measurement->failure().photometryResult, Photometry::kOk);
      EXPECT_EQ(progress.size(), size_t(kDamaged - c.first));
      continue;
    }
    ASSERT_EQ(unreadable, 0);
    ASSERT_EQ(tool.exitStatus, 0) << tool.err;
    ASSERT_EQ(outcome, LightCurveMeasurement::Outcome::kDone) << measurement->error();
    ASSERT_EQ(serial.size(), size_t(c.last - c.first + 1));
    ASSERT_EQ(progress.size(), serial.size());
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], i + 1);
    const std::string expected =
        CurveText(folder.File("serial.csv"), recording, c.first, c.last, settings, stars, serial);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFileText(csv), expected);
    EXPECT_EQ(CurveText(folder.File("library.csv"), recording, c.first, c.last, settings, stars,
                        measurement->points()),
              expected);
    // The target fades where the recording says, so the rows measure something.
    if (c.first <= 5 && c.last >= 7) {
      EXPECT_LT(serial[size_t(5 - c.first)].measured.stars[0].signal, 500.0);
      EXPECT_GT(serial[0].measured.stars[0].signal, 10000.0);
    }
  }
}

// The light curve's times, timeInfo rounded to 0.1 ms and timeUtc to the
// nanosecond, for frames before 2010, past 2058, across a non-leap century
// day and at the last timestamp; the values are Python's datetime's.
TEST(PhotometryCommandTest, TimesAreWrittenForEveryTimestamp) {
  TempDir folder;
  struct Case {
    int64_t mid;
    const char* timeInfo;
    const char* timeUtc;
  };
  const Case cases[] = {
      {-1, "[00:00:00.0000]", "2009-12-31T23:59:59.999999999Z"},
      {-315'619'200'000'000'001, "[00:00:00.0000]", "1999-12-31T23:59:59.999999999Z"},
      {1'546'297'200'000'000'000, "[23:00:00.0000]", "2058-12-31T23:00:00.000000000Z"},
      {2'845'238'399'999'950'000, "[00:00:00.0000]", "2100-02-28T23:59:59.999950000Z"},
      {2'845'238'399'999'949'999, "[23:59:59.9999]", "2100-02-28T23:59:59.999949999Z"},
      {INT64_MAX, "[23:47:16.8548]", "2302-04-12T23:47:16.854775807Z"},
  };
  AdvFileSpec description;
  description.width = 32;
  description.height = 32;
  for (const Case& c : cases) {
    AdvFrameSpec frame;
    frame.startTimestamp = c.mid;
    frame.midTimestamp = c.mid;
    frame.payload = AdvFileBuilder::RawPayload16(std::vector<uint16_t>(32 * 32, 1000));
    description.frames.push_back(frame);
  }
  const std::string recording = folder.File("times.adv");
  SmallRecording::Write(description, recording);
  const std::string csv = folder.File("times.csv");
  const ToolRunner::Output run =
      ToolRunner::Run({"photometry", recording, "--star", "16,16", "-o", csv}, folder.Path().string());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const LightCurve curve = LightCurve::Read(csv);
  ASSERT_EQ(curve.problem, "");
  ASSERT_EQ(curve.rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].timeUtc);
    EXPECT_EQ(curve.rows[i].at("timeInfo"), cases[i].timeInfo);
    EXPECT_EQ(curve.rows[i].at("timeUtc"), cases[i].timeUtc);
  }
}

// A recording whose index table is missing is measured after --recover
// rebuilt it: the readers on every core take the rebuilt index, so the curve
// is the one of the same recording with its table.
TEST(PhotometryCommandTest, RecoveredIndexIsMeasuredLikeAWrittenOne) {
  TempDir folder;
  AdvFileSpec description;
  description.width = 40;
  description.height = 32;
  for (int n = 0; n < 6; ++n) {
    std::vector<uint16_t> pixels(40 * 32, static_cast<uint16_t>(1000 + n));
    pixels[16 * 40 + 20] = static_cast<uint16_t>(7000 + 300 * n);
    description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                       AdvFileBuilder::RawPayload16(pixels)));
  }
  const std::string indexed = folder.File("indexed.adv");
  SmallRecording::Write(description, indexed);
  description.writeIndex = false;
  const std::string bare = folder.File("bare.adv");
  SmallRecording::Write(description, bare);

  const ToolRunner::Output written = ToolRunner::Run(
      {"photometry", indexed, "--star", "20,16", "-o", folder.File("indexed.csv")}, folder.Path().string());
  ASSERT_EQ(written.exitStatus, 0) << written.err;
  const ToolRunner::Output recovered =
      ToolRunner::Run({"photometry", bare, "--recover", "fast", "--star", "20,16", "-o", folder.File("bare.csv")},
                      folder.Path().string());
  ASSERT_EQ(recovered.exitStatus, 0) << recovered.err;
  std::string expected = ReadFileText(folder.File("indexed.csv"));
  // Only the source named in the comments differs.
  const size_t at = expected.find(indexed);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, indexed.size(), bare);
  EXPECT_EQ(ReadFileText(folder.File("bare.csv")), expected);
  EXPECT_EQ(LightCurve::Read(folder.File("bare.csv")).frames, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
}

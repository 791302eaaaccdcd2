// The times a light curve carries for each kind of recording: mid-exposure
// for ADV, the frame's start for SER (which stores no exposure), and none at
// all for a SER without its trailer of times: a curve never shows a time
// the recording does not hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ExportRun.h"
#include "ExportTestSupport.h"
#include "IRecording.h"
#include "LightCurveMeasurement.h"
#include "LightCurveWriter.h"
#include "RecordingOpener.h"

namespace {

using exporttest::AdvFileBuilder;
using exporttest::RecordingSpec;
using libtavrinfile::LightCurveMeasurement;
using libtavrinfile::LightCurvePoint;
using libtavrinfile::LightCurveTimes;
using tavrintest::TempDir;

constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 36;
constexpr int kFrames = 6;

struct Measured {
  std::vector<LightCurvePoint> points;
  LightCurveTimes times = LightCurveTimes::kMidExposure;
  std::string csv;
};

Measured Measure(const std::string& path, const std::string& csvPath) {
  Measured result;
  std::string error;
  const std::unique_ptr<libtavrinfile::IRecording> recording = libtavrinfile::RecordingOpener::Open(path, error);
  EXPECT_NE(recording, nullptr) << error;
  if (!recording) return result;
  LightCurveMeasurement::Request request;
  request.lastIndex = kFrames - 1;
  request.settings.apertureRadius = 3;
  request.settings.annulusInner = 6;
  request.settings.annulusOuter = 9;
  request.stars = {{20.0, 18.0}};
  request.workerCount = 2;
  std::unique_ptr<LightCurveMeasurement> measurement = LightCurveMeasurement::Start(*recording, request, error);
  EXPECT_NE(measurement, nullptr) << error;
  if (!measurement) return result;
  EXPECT_EQ(measurement->Wait(), LightCurveMeasurement::Outcome::kDone) << measurement->error();
  result.times = measurement->times();
  result.points = measurement->TakePoints();

  std::FILE* file = std::fopen(csvPath.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return result;
  libtavrinfile::LightCurveWriter writer(file, 1);
  EXPECT_TRUE(writer.WriteHeader(libtavrinfile::LightCurveWriter::Comments(path, 1, kFrames, request.settings,
                                                                           request.stars, result.times)));
  for (const LightCurvePoint& point : result.points) {
    EXPECT_TRUE(writer.WriteRow(int64_t{point.frameIndex} + 1, point.midTimestamp, point.measured));
  }
  std::fclose(file);
  const std::vector<uint8_t> bytes = tavrintest::ReadFileBytes(csvPath);
  result.csv.assign(bytes.begin(), bytes.end());
  return result;
}

// The data rows of a CSV, without the comment lines and the header.
std::vector<std::string> Rows(const std::string& csv) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < csv.size()) {
    const size_t end = csv.find('\n', start);
    const std::string line = csv.substr(start, end - start);
    if (!line.empty() && line[0] != '#' && line.rfind("FrameNum", 0) != 0) rows.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return rows;
}

TEST(LightCurveTimesTest, EachRecordingGivesTheTimesItHoldsAndNoOther) {
  TempDir folder;
  const std::string adv = folder.File("night.adv");
  ASSERT_TRUE(AdvFileBuilder::Build(RecordingSpec(kWidth, kHeight, kFrames)).WriteTo(adv));
  // The same frames as a SER video, its trailer holding each frame's start.
  libtavrinfile::ExportRequest request;
  request.format = libtavrinfile::ExportRequest::Format::kSer;
  request.sourcePath = adv;
  request.targetPath = folder.File("night.ser");
  libtavrinfile::ExportRun run(request);
  ASSERT_GE(run.Start(), 0) << run.ErrorText();
  int32_t status = 0;
  for (int steps = 0; steps <= kFrames && status == 0; ++steps) status = run.Step();
  ASSERT_EQ(status, libtavrinfile::AdvExportStrategy::kRangeComplete) << run.ErrorText();
  // And once more without the trailer: 8 bytes a frame at the end.
  const std::string bare = folder.File("bare.ser");
  std::filesystem::copy_file(request.targetPath, bare);
  std::filesystem::resize_file(bare, std::filesystem::file_size(bare) - 8 * kFrames);

  const Measured fromAdv = Measure(adv, folder.File("adv.csv"));
  const Measured fromSer = Measure(request.targetPath, folder.File("ser.csv"));
  const Measured fromBare = Measure(bare, folder.File("bare.csv"));
  ASSERT_EQ(fromAdv.points.size(), size_t{kFrames});
  ASSERT_EQ(fromSer.points.size(), size_t{kFrames});
  ASSERT_EQ(fromBare.points.size(), size_t{kFrames});

  EXPECT_EQ(fromAdv.times, LightCurveTimes::kMidExposure);
  EXPECT_EQ(fromSer.times, LightCurveTimes::kStart);
  EXPECT_EQ(fromBare.times, LightCurveTimes::kUnknown);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const int64_t start = exporttest::kFirstStart + f * exporttest::kInterval;
    EXPECT_EQ(fromAdv.points[size_t(f)].midTimestamp, start + exporttest::kExposure / 2);
    EXPECT_EQ(fromSer.points[size_t(f)].midTimestamp, start);
    EXPECT_EQ(fromBare.points[size_t(f)].midTimestamp, libtavrinfile::kUnknownLightCurveTime);
    // The same pixels measure the same, whatever the container.
    EXPECT_EQ(fromSer.points[size_t(f)].measured.stars[0].signal, fromAdv.points[size_t(f)].measured.stars[0].signal);
    EXPECT_EQ(fromBare.points[size_t(f)].measured.stars[0].signal,
              fromAdv.points[size_t(f)].measured.stars[0].signal);
  }

  // The CSV says which time it carries, and leaves both time columns empty
  // when there is none: the first row, 2026-03-14 21:37:05.120 + 20 ms for
  // the ADV's mid-exposure.
  EXPECT_NE(fromAdv.csv.find("# timeInfo: mid-exposure time"), std::string::npos);
  EXPECT_NE(fromSer.csv.find("# timeInfo: start time of each frame"), std::string::npos);
  EXPECT_NE(fromBare.csv.find("# timeInfo and timeUtc: empty"), std::string::npos);
  const std::vector<std::string> advRows = Rows(fromAdv.csv);
  const std::vector<std::string> serRows = Rows(fromSer.csv);
  const std::vector<std::string> bareRows = Rows(fromBare.csv);
  ASSERT_EQ(bareRows.size(), size_t{kFrames});
  EXPECT_EQ(advRows[0].rfind("1,[21:37:05.1400],", 0), 0u) << advRows[0];
  EXPECT_EQ(serRows[0].rfind("1,[21:37:05.1200],", 0), 0u) << serRows[0];
  EXPECT_NE(serRows[0].find(",2026-03-14T21:37:05.120000000Z"), std::string::npos) << serRows[0];
  EXPECT_EQ(bareRows[0].rfind("1,,", 0), 0u) << bareRows[0];
  EXPECT_EQ(bareRows[0].back(), ',') << bareRows[0];
}

}  // namespace

#include "DemoRecording.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <span>

#include "DemoRandom.h"
#include "StarField.h"
#include "lag1_compressor.h"

using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvStatusTagSpec;
using libtavrinfile::AdvStatusValueSpec;

namespace {

// Status tag positions; the values of each frame name them by index.
enum StatusTag : uint8_t {
  kSystemTime,
  kVideoCameraFrameId,
  kGain,
  kGamma,
  kTemperature,
  kCoolerPower,
  kOffset,
  kReceiveLatency,
  kCameraMode,
  kGpsFix,
  kGpsSatellites,
  kStatus,
};

constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

}  // namespace

int64_t DemoRecording::FirstStartTimestamp() {
  using namespace std::chrono;
  constexpr sys_days kEpoch = year{2010} / January / 1;
  constexpr sys_days kDay = year{2026} / March / 14;
  const auto sinceEpoch = (kDay - kEpoch) + hours{21} + minutes{37} + seconds{5} + milliseconds{120};
  return duration_cast<nanoseconds>(sinceEpoch).count();
}

StarField::Position DemoRecording::OccultedStarInFirstFrame() {
  return StarField(kWidth, kHeight, kSeed).OccultedStar(0);
}

AdvFileSpec DemoRecording::Describe() {
  AdvFileSpec description;
  DescribeHeader(description);

  std::unique_ptr<libtavrinfile::Lag1Compressor> codec = libtavrinfile::Lag1Compressor::Create(kWidth, kHeight);
  if (!codec) return description;
  StarField field(kWidth, kHeight, kSeed);
  std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  const int64_t firstStart = FirstStartTimestamp();

  description.frames.reserve(kFrameCount);
  for (int32_t n = 0; n < kFrameCount; ++n) {
    field.Render(n, pixels);
    const std::span<const uint8_t> payload = codec->EncodeFrame(pixels.data());
    AdvFrameSpec frame;
    frame.startTimestamp = firstStart + n * kFrameIntervalNs;
    frame.midTimestamp = frame.startTimestamp + kExposureNs / 2;
    frame.exposure = kExposureNs;
    frame.payload.assign(payload.begin(), payload.end());
    frame.status = StatusValues(n, frame.startTimestamp);
    description.frames.push_back(std::move(frame));
  }
  return description;
}

void DemoRecording::DescribeHeader(AdvFileSpec& description) {
  description.version = 2;
  // Stream value 1 holds the frequency of the clock the timestamps count (1 GHz:
  // nanoseconds), value 2 the timestamp accuracy in clock ticks (1 us).
  description.streams = {{"MAIN"}, {"CALIBRATION"}};
  for (libtavrinfile::AdvStreamSpec& stream : description.streams) {
    stream.value1 = 1'000'000'000;
    stream.value2 = 1'000;
  }
  description.width = kWidth;
  description.height = kHeight;
  description.bitsPerPixel = 16;

  libtavrinfile::AdvLayoutSpec layout;
  layout.id = 1;
  layout.dataBits = 16;
  layout.tags = {{"DATA-LAYOUT", "FULL-IMAGE-RAW"}, {"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  description.layouts = {layout};

  description.imageTags = {
      {"IMAGE-BYTE-ORDER", "LITTLE-ENDIAN"},
      {"IMAGE-BITPIX", "16"},
      {"IMAGE-MAX-PIXEL-VALUE", "65535"},
      {"EFFECTIVE-FRAME-RATE", "25.000"},
      {"NATIVE-VIDEO-STANDARD", "NONE"},
      {"SENSOR-BINNING", "1x1"},
  };
  description.statusTags = StatusTags();

  // File texts are 8-bit; the observer's name carries a Latin-1 u-umlaut (0xFC).
  description.systemMetadata = {
      {"RECORDER", "Tavrin Video Tools demo recorder 1.0"},
      {"AUTHOR", "Tavrin Video Tools"},
      {"CAMERA-MODEL", "ASTRO-174GPS (Sony IMX174, 640x480 ROI)"},
      {"CAMERA-SERIAL", "174G-20391"},
      {"TELESCOPE", "280 mm Schmidt-Cassegrain f/6.3"},
      {"OBJNAME", "(1723) Klemola occults TYC 1338-01125-1"},
      {"OBSERVER", "J. M\xFCller"},
      {"LATITUDE", "+47.3769"},
      {"LONGITUDE", "+8.5417"},
      {"ALTITUDE", "408"},
      {"TIME-SOURCE", "GPS 1PPS"},
  };
}

std::vector<AdvStatusTagSpec> DemoRecording::StatusTags() {
  return {
      {"SystemTime", 3},          // PC clock when the frame arrived, ms since 2010-01-01
      {"VideoCameraFrameId", 3},  // the camera's own frame counter
      {"Gain", 4},                // dB
      {"Gamma", 4},
      {"Temperature", 1},         // sensor, tenths of a degree Celsius
      {"CoolerPower", 4},         // per cent
      {"Offset", 2},              // black level, ADU
      {"ReceiveLatency", 2},      // microseconds from end of exposure to arrival
      {"CameraMode", 0},
      {"GPSFix", 0},              // 3: three-dimensional fix
      {"GPSSatellites", 0},
      {"Status", 5},
  };
}

std::vector<AdvStatusValueSpec> DemoRecording::StatusValues(int32_t frameNumber, int64_t startTimestamp) {
  DemoRandom random = DemoRandom::For(kSeed, static_cast<uint64_t>(frameNumber), 4);
  const int64_t latencyUs = 1800 + static_cast<int64_t>(random.Uniform() * 2400.0);
  const int64_t arrival = startTimestamp + kExposureNs + latencyUs * 1000;
  // The sensor warms slowly while the cooler works a little harder, both with small flicker.
  const int64_t temperature = -152 + frameNumber / 70 + static_cast<int64_t>(std::lround(random.Normal() * 0.6));
  // Cooler power in quarter per cent steps, which print exactly.
  const float coolerPower =
      static_cast<float>(std::round((61.5 + 0.012 * frameNumber + random.Normal() * 0.3) * 4.0) / 4.0);

  std::vector<AdvStatusValueSpec> values = {
      AdvStatusValueSpec::Integer(kSystemTime, 3, arrival / kNanosecondsPerMillisecond),
      AdvStatusValueSpec::Integer(kVideoCameraFrameId, 3, 48213 + frameNumber),
      AdvStatusValueSpec::Real(kGain, 34.5f),
      AdvStatusValueSpec::Real(kGamma, 1.0f),
      AdvStatusValueSpec::Integer(kTemperature, 1, temperature),
  };
  // Like real cameras, slow values are sent less often than every frame.
  if (frameNumber % 5 == 0) values.push_back(AdvStatusValueSpec::Real(kCoolerPower, coolerPower));
  values.push_back(AdvStatusValueSpec::Integer(kOffset, 2, 64));
  values.push_back(AdvStatusValueSpec::Integer(kReceiveLatency, 2, latencyUs));
  values.push_back(AdvStatusValueSpec::Integer(kCameraMode, 0, 1));
  values.push_back(AdvStatusValueSpec::Integer(kGpsFix, 0, 3));
  if (frameNumber % 25 == 0) {
    values.push_back(AdvStatusValueSpec::Integer(kGpsSatellites, 0, 9 + (frameNumber / 75) % 3));
    values.push_back(AdvStatusValueSpec::Text(kStatus, frameNumber % 100 == 0 ? "GPS SYNC" : "OK"));
  }
  return values;
}

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AdvReaderTestSupport.h"

namespace advtest {
namespace {

using Region = AdvFileBuilder::Region;
using FramePairTest = AdvReaderFixture;

constexpr int32_t kW = 8;
constexpr int32_t kH = 4;
constexpr size_t kPixels = size_t{kW} * kH;

std::vector<AdvTagSpec> Lagarith16Tags() { return {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}}; }

// Words of a few distinct values, so the coded form is used.
std::vector<uint16_t> Speckle(size_t count, uint32_t seed) {
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    words[i] = static_cast<uint16_t>(1000 + ((seed >> 16) % 7) * 1111);
  }
  return words;
}

// Layouts: 1 Lagarith16 full frame, 2 uncompressed 16-bit, 3 Lagarith16
// byte samples, 4 Lagarith16 into one region. Frames of every form, each
// with its own times and status values, and four that cannot be read.
AdvFileSpec MixedRecording() {
  AdvFileSpec description = SmallSpec(0);
  description.width = kW;
  description.height = kH;
  std::vector<AdvTagSpec> regionTags = Lagarith16Tags();
  const std::vector<Region> regions = {{1, 1, 3, 2}};
  for (const AdvTagSpec& tag : AdvFileBuilder::RoiTags(regions)) regionTags.push_back(tag);
  description.layouts = {{1, 0, 16, Lagarith16Tags()}, {2, 0, 16, {}}, {3, 0, 8, Lagarith16Tags()},
                         {4, 0, 16, regionTags}};

  std::vector<uint16_t> noise(kPixels);
  for (size_t i = 0; i < kPixels; ++i) noise[i] = static_cast<uint16_t>(i * 40503u + 7);
  auto coded = [](const std::vector<uint16_t>& words, int32_t wordsPerRow) {
    return AdvFileBuilder::Lagarith16Payload(words, wordsPerRow, kH);
  };
  const struct {
    uint8_t layout;
    std::vector<uint8_t> payload;
  } frames[] = {
      {1, coded(Speckle(kPixels, 1), kW)},
      {1, coded(Speckle(kPixels, 2), kW)},
      {1, coded(std::vector<uint16_t>(kPixels, 1234), kW)},
      {2, AdvFileBuilder::RawPayload16(Ramp(kPixels, 300, 3))},
      {3, coded(Speckle(kPixels / 2, 3), kW / 2)},
      {4, coded(Speckle(kPixels, 4), kW)},
      {1, coded(noise, kW)},  // stored raw behind the marker
      {1, {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00}},  // a zero frequency: code 16
      {1, coded(Speckle(kPixels, 5), kW)},                          // wrong magic: code 1
      {1, coded(Speckle(kPixels, 6), kW)},                          // a status index past the tags: code 9
      {1, coded(Speckle(kPixels, 7), kW)},                          // data running past the end: code 17
  };
  for (size_t n = 0; n < std::size(frames); ++n) {
    AdvFrameSpec frame;
    frame.layoutNumber = frames[n].layout;
    frame.payload = frames[n].payload;
    frame.startTimestamp = 1'000'000'000LL * static_cast<int64_t>(n) + 17;
    frame.secondTimestamp = -static_cast<int64_t>(n);
    frame.midTimestamp = frame.startTimestamp + 500;
    frame.exposure = 1000 + static_cast<uint32_t>(n);
    frame.frameValue = 0xA000 + static_cast<uint32_t>(n);
    frame.frameByte = static_cast<uint8_t>(n);
    frame.status = {AdvStatusValueSpec::Integer(0, 0, static_cast<int64_t>(n)),
                    AdvStatusValueSpec::Real(4, 0.25f * static_cast<float>(n)),
                    AdvStatusValueSpec::Text(5, "frame " + std::to_string(n))};
    description.frames.push_back(frame);
  }
  description.frames[8].magic = 0xEE0122FE;
  description.frames[9].status.push_back(AdvStatusValueSpec::Integer(6, 0, 1));
  description.frames[10].dataLength = 5'000'000;
  return description;
}

void ExpectSameFrame(const AdvFrame& actual, const AdvFrame& expected) {
  EXPECT_EQ(actual.frameIndex, expected.frameIndex);
  EXPECT_EQ(actual.streamId, expected.streamId);
  EXPECT_EQ(actual.startTimestamp, expected.startTimestamp);
  EXPECT_EQ(actual.secondTimestamp, expected.secondTimestamp);
  EXPECT_EQ(actual.dataLength, expected.dataLength);
  EXPECT_EQ(actual.layoutNumber, expected.layoutNumber);
  EXPECT_EQ(actual.frameByte, expected.frameByte);
  EXPECT_EQ(actual.pixels, expected.pixels);
  EXPECT_EQ(actual.frameValue, expected.frameValue);
  EXPECT_EQ(actual.midTimestamp, expected.midTimestamp);
  EXPECT_EQ(actual.exposure, expected.exposure);
  ASSERT_EQ(actual.statusEntries.size(), expected.statusEntries.size());
  for (size_t k = 0; k < actual.statusEntries.size(); ++k) {
    EXPECT_EQ(actual.StatusValueText(static_cast<int>(k)), expected.StatusValueText(static_cast<int>(k))) << k;
  }
}

// Every ordered pair of frames, a frame with itself and an index past the
// end included, reads as two single reads do: the same code for each, and
// for a frame read, the same fields. One reader reads all the pairs and gets
// its last two frames back each time, so that a buffer or a decoder model
// carried over from the pair before would show.
TEST_F(FramePairTest, EveryPairReadsAsTwoSingleReads) {
  const AdvFileSpec description = MixedRecording();
  ASSERT_EQ(OpenReader(description).code(), 0);
  FileAccess singleAccess;
  AdvFile single;
  ASSERT_EQ(Open(AdvFileBuilder::Build(description), singleAccess, single, "single.adv").code(), 0);

  const auto frameCount = static_cast<int32_t>(description.frames.size());
  std::vector<AdvResult> expectedResults;
  std::vector<std::unique_ptr<AdvFrame>> expectedFrames;
  for (int32_t n = 0; n <= frameCount; ++n) {
    expectedResults.push_back(single.ReadFrame(singleAccess, n));
    expectedFrames.push_back(single.TakeCurrentFrame());
  }
  // The faults are the ones meant.
  const std::vector<int32_t> codes = {expectedResults[7].code(), expectedResults[8].code(),
                                      expectedResults[9].code(), expectedResults[10].code(),
                                      expectedResults[11].code()};
  ASSERT_EQ(codes, (std::vector<int32_t>{16, 1, 9, 17, 14}));
  for (int32_t n = 0; n < 7; ++n) ASSERT_TRUE(expectedResults[static_cast<size_t>(n)].ok()) << n;

  ASSERT_EQ(file_->ReadFrame(*access_, 3).code(), 0);
  const AdvFrame* current = file_->currentFrame();
  std::array<std::unique_ptr<AdvFrame>, 2> frames;
  for (int32_t a = 0; a <= frameCount; ++a) {
    for (int32_t b = 0; b <= frameCount; ++b) {
      SCOPED_TRACE("frames " + std::to_string(a) + " and " + std::to_string(b));
      const std::array<AdvResult, 2> results = file_->ReadFramePair(*access_, {a, b}, frames);
      const std::array<int32_t, 2> indexes = {a, b};
      for (size_t i = 0; i < 2; ++i) {
        const auto n = static_cast<size_t>(indexes[i]);
        EXPECT_EQ(results[i].code(), expectedResults[n].code()) << "frame " << n;
        ASSERT_NE(frames[i], nullptr);
        if (expectedResults[n].ok() || expectedResults[n].code() == AdvResult::kInvalidStatusEntryIndex) {
          // A frame whose status values fail still holds its own image.
          ExpectSameFrame(*frames[i], *expectedFrames[n]);
        } else {
          EXPECT_EQ(frames[i]->frameIndex, indexes[i]);
          for (uint16_t pixel : frames[i]->pixels) ASSERT_EQ(pixel, 0) << "frame " << n;
        }
      }
    }
  }
  EXPECT_EQ(file_->currentFrame(), current);
  ExpectSameFrame(*file_->currentFrame(), *expectedFrames[3]);
}

// Frames handed back lend their pixel buffers to the next pair: a reader
// that reads ahead all the time allocates no image per frame.
TEST_F(FramePairTest, FramesGivenBackLendTheirPixelBuffers) {
  ASSERT_EQ(OpenReader(MixedRecording()).code(), 0);
  std::array<std::unique_ptr<AdvFrame>, 2> frames;
  std::array<AdvResult, 2> results = file_->ReadFramePair(*access_, {0, 1}, frames);
  ASSERT_TRUE(results[0].ok() && results[1].ok());
  const std::array<const uint16_t*, 2> buffers = {frames[0]->pixels.data(), frames[1]->pixels.data()};
  results = file_->ReadFramePair(*access_, {5, 2}, frames);
  ASSERT_TRUE(results[0].ok() && results[1].ok());
  EXPECT_EQ(frames[0]->pixels.data(), buffers[0]);
  EXPECT_EQ(frames[1]->pixels.data(), buffers[1]);
  EXPECT_EQ(frames[1]->pixels, std::vector<uint16_t>(kPixels, 1234));
}

}  // namespace
}  // namespace advtest

#include "FramePipeline.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AdvReaderTestSupport.h"
#include "AdvRecording.h"
#include "PipelineFrameSource.h"

namespace advtest {
namespace {

using libtavrinfile::FramePipeline;
using libtavrinfile::PipelineFrameSource;

constexpr uint32_t kW = 16;
constexpr uint32_t kH = 6;

std::vector<AdvTagSpec> Lagarith16Tags() { return {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}}; }

// Pseudo-random samples with a handful of distinct values, different for
// every frame, so that a frame handed out in the wrong place shows.
std::vector<uint16_t> Samples(size_t count, uint32_t seed, uint16_t scale = 1111) {
  std::vector<uint16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    samples[i] = static_cast<uint16_t>(1000 + ((seed >> 16) % 9) * scale);
  }
  return samples;
}

enum class Encoding { kRaw16, kRaw8, kLagarith16, kLagarith16Bytes };

// `frames` frames of kW x kH in the given encoding, each with its own
// timestamps, exposure and status values.
AdvFileSpec Recording(Encoding encoding, int frames) {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  description.statusTags = {{"Counter", 3}, {"Note", 5}};
  const bool lagarith = encoding == Encoding::kLagarith16 || encoding == Encoding::kLagarith16Bytes;
  const bool bytes = encoding == Encoding::kRaw8 || encoding == Encoding::kLagarith16Bytes;
  description.layouts = {{1, 0, static_cast<uint8_t>(bytes ? 8 : 16), lagarith ? Lagarith16Tags() : std::vector<AdvTagSpec>{}}};
  for (int n = 0; n < frames; ++n) {
    AdvFrameSpec frame;
    frame.startTimestamp = 1'000'000'000LL * n + 7;
    frame.midTimestamp = frame.startTimestamp + 20'000'000 + n;
    frame.exposure = 40'000'000u + static_cast<uint32_t>(n);
    frame.status = {AdvStatusValueSpec::Integer(0, 3, 1000 + n), AdvStatusValueSpec::Text(1, "n" + std::to_string(n))};
    const auto seed = static_cast<uint32_t>(n + 1);
    switch (encoding) {
      case Encoding::kRaw16: frame.payload = AdvFileBuilder::RawPayload16(Samples(kW * kH, seed)); break;
      case Encoding::kRaw8: {
        const std::vector<uint16_t> wide = Samples(kW * kH, seed, 17);
        const std::vector<uint8_t> narrow(wide.begin(), wide.end());
        frame.payload = AdvFileBuilder::RawPayload8(narrow);
        break;
      }
      case Encoding::kLagarith16: frame.payload = AdvFileBuilder::Lagarith16Payload(Samples(kW * kH, seed), kW, kH); break;
      case Encoding::kLagarith16Bytes:
        // Byte samples packed two to a word.
        frame.payload = AdvFileBuilder::Lagarith16Payload(Samples(kW / 2 * kH, seed), kW / 2, kH);
        break;
    }
    description.frames.push_back(frame);
  }
  return description;
}

// A malformed Lagarith16 table: the first frequency is 0.
const std::vector<uint8_t> kDamagedPayload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};

class FramePipelineTest : public AdvReaderFixture {
 protected:
  // The recording written and opened as the document opens it; with
  // `recover` its index table is left out and rebuilt by scanning, so the
  // index exists only in memory.
  void OpenRecording(AdvFileSpec description, bool recover = false) {
    description.writeIndex = !recover;
    path_ = Write(AdvFileBuilder::Build(description));
    access_ = std::make_unique<FileAccess>();
    file_ = std::make_unique<AdvFile>();
    ASSERT_TRUE(access_->OpenForReading(path_));
    const AdvResult header = file_->ReadHeader(*access_);
    if (recover) {
      ASSERT_EQ(header.code(), AdvResult::kIndexTablesMissing);
      file_->setRecoveryTrace(nullptr);
      ASSERT_EQ(file_->RecoverIndex(*access_, false).code(), 0);
    } else {
      ASSERT_EQ(header.code(), 0);
    }
  }

  // The opened recording as the document hands it on: a copy of the parsed
  // file (a rebuilt index included) with a file handle of its own.
  libtavrinfile::AdvRecording& Source() {
    auto access = std::make_unique<FileAccess>();
    EXPECT_TRUE(access->OpenForReading(path_));
    std::unique_ptr<AdvFile> copy = file_->CopyForReading(*access);
    source_ = std::make_unique<libtavrinfile::AdvRecording>(std::move(access), std::move(copy));
    return *source_;
  }

  std::unique_ptr<FramePipeline> Pipeline(uint32_t first, uint32_t count, uint32_t workers,
                                          FramePipeline::Pace pace = FramePipeline::Pace::kThroughput) {
    std::string error;
    std::unique_ptr<FramePipeline> pipeline = FramePipeline::Open(Source(), first, count, workers, error, pace);
    EXPECT_NE(pipeline, nullptr) << error;
    return pipeline;
  }

  // What a direct read of frame `index` gives.
  AdvFrame Direct(int32_t index) {
    EXPECT_EQ(file_->ReadFrame(*access_, index).code(), 0) << index;
    return *file_->currentFrame();
  }

  void ExpectSameFrame(const AdvFrame& got, const AdvFrame& expected) {
    EXPECT_EQ(got.frameIndex, expected.frameIndex);
    EXPECT_EQ(got.pixels, expected.pixels);
    EXPECT_EQ(got.startTimestamp, expected.startTimestamp);
    EXPECT_EQ(got.midTimestamp, expected.midTimestamp);
    EXPECT_EQ(got.exposure, expected.exposure);
    ASSERT_EQ(got.statusEntries.size(), expected.statusEntries.size());
    for (size_t i = 0; i < got.statusEntries.size(); ++i) {
      EXPECT_EQ(got.statusEntries[i].integerValue, expected.statusEntries[i].integerValue);
      EXPECT_EQ(got.statusEntries[i].text, expected.statusEntries[i].text);
    }
  }

  std::string path_;
  std::unique_ptr<libtavrinfile::AdvRecording> source_;
};

using Pace = FramePipeline::Pace;

const char* PaceName(Pace pace) { return pace == Pace::kThroughput ? ", two at a time" : ", paced for playback"; }

// One worker and several, each taking frames two at a time from the start
// and, paced for a player, one at a time until it is ahead.
const std::pair<uint32_t, Pace> kWorkersAndPaces[] = {
    {1, Pace::kThroughput}, {3, Pace::kThroughput}, {1, Pace::kPlayback}, {3, Pace::kPlayback}};

TEST_F(FramePipelineTest, FramesComeInOrderAsADirectReadGivesThem) {
  struct Case {
    const char* name;
    Encoding encoding;
    bool recover;
  };
  const Case cases[] = {{"raw 16-bit", Encoding::kRaw16, false},
                        {"raw 8-bit", Encoding::kRaw8, false},
                        {"Lagarith16", Encoding::kLagarith16, false},
                        {"Lagarith16 byte samples", Encoding::kLagarith16Bytes, false},
                        {"rebuilt index", Encoding::kLagarith16, true}};
  constexpr int kFrames = 11;
  for (const Case& c : cases) {
    OpenRecording(Recording(c.encoding, kFrames), c.recover);
    ASSERT_EQ(file_->frameCount(), static_cast<uint32_t>(kFrames));
    for (const auto& [workers, pace] : kWorkersAndPaces) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers) + PaceName(pace));
      // Frames 2 to 10: the range need not start at the beginning.
      std::unique_ptr<FramePipeline> pipeline = Pipeline(2, 9, workers, pace);
      ASSERT_NE(pipeline, nullptr);
      EXPECT_EQ(pipeline->WorkerCount(), workers);
      EXPECT_EQ(pipeline->Capacity(), workers * FramePipeline::kFramesPerWorker);
      FramePipeline::Delivery delivery;
      for (int32_t index = 2; index < kFrames; ++index) {
        ASSERT_TRUE(pipeline->Next(delivery)) << index;
        EXPECT_EQ(delivery.frameIndex, index);
        ASSERT_TRUE(delivery.result.ok()) << delivery.result.Message();
        ASSERT_NE(delivery.frame, nullptr);
        // A copy: the direct read below must not disturb the frame handed out.
        const AdvFrame got = *delivery.frame;
        ExpectSameFrame(got, Direct(index));
        ExpectSameFrame(*delivery.frame, got);
      }
      EXPECT_FALSE(pipeline->Next(delivery));
      EXPECT_FALSE(pipeline->Next(delivery));
    }
  }
}

TEST_F(FramePipelineTest, ADamagedFrameArrivesInItsPlaceWithItsCode) {
  AdvFileSpec description = Recording(Encoding::kLagarith16, 9);
  description.frames[4].payload = kDamagedPayload;
  OpenRecording(description);
  for (const auto& [workers, pace] : kWorkersAndPaces) {
    SCOPED_TRACE(std::to_string(workers) + PaceName(pace));
    std::unique_ptr<FramePipeline> pipeline = Pipeline(0, 9, workers, pace);
    ASSERT_NE(pipeline, nullptr);
    FramePipeline::Delivery delivery;
    for (int32_t index = 0; index < 9; ++index) {
      ASSERT_TRUE(pipeline->Next(delivery)) << index;
      EXPECT_EQ(delivery.frameIndex, index);
      if (index == 4) {
        EXPECT_EQ(delivery.result.code(), AdvResult::kInvalidFrameData);
        EXPECT_EQ(delivery.frame, nullptr);
        continue;
      }
      ASSERT_TRUE(delivery.result.ok()) << index;
      const AdvFrame got = *delivery.frame;
      ExpectSameFrame(got, Direct(index));
    }
    EXPECT_FALSE(pipeline->Next(delivery));
  }
}

// Paced for a player that is slower than the workers: they fill every slot,
// go over to pairs, and back to single frames after a pass-over; the frames
// still come in order, each as a direct read gives it.
TEST_F(FramePipelineTest, APlayerAheadAndBehindGetsEveryFrameInOrder) {
  constexpr int kFrames = 30;
  OpenRecording(Recording(Encoding::kLagarith16, kFrames));
  std::unique_ptr<FramePipeline> pipeline = Pipeline(0, kFrames, 2, Pace::kPlayback);
  ASSERT_NE(pipeline, nullptr);
  FramePipeline::Delivery delivery;
  ASSERT_TRUE(pipeline->Next(delivery));
  EXPECT_EQ(delivery.frameIndex, 0);
  // The workers run ahead until every slot is taken.
  for (int wait = 0; wait < 10000 && pipeline->FramesRead() < pipeline->Capacity(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(pipeline->FramesRead(), pipeline->Capacity());
  for (int32_t index = 1; index < kFrames; ++index) {
    if (index == 15) {
      ASSERT_TRUE(pipeline->NextFrom(20, delivery));
      index = 20;
    } else {
      ASSERT_TRUE(pipeline->Next(delivery));
    }
    EXPECT_EQ(delivery.frameIndex, index);
    ASSERT_TRUE(delivery.result.ok()) << index;
    ExpectSameFrame(AdvFrame(*delivery.frame), Direct(index));
  }
  EXPECT_FALSE(pipeline->Next(delivery));
}

TEST_F(FramePipelineTest, CancelStopsMidwayAndDestructionJoinsTheWorkers) {
  OpenRecording(Recording(Encoding::kLagarith16, 60));
  std::unique_ptr<FramePipeline> pipeline = Pipeline(0, 60, 3);
  ASSERT_NE(pipeline, nullptr);
  FramePipeline::Delivery delivery;
  for (int32_t index = 0; index < 5; ++index) {
    ASSERT_TRUE(pipeline->Next(delivery));
    EXPECT_EQ(delivery.frameIndex, index);
  }
  const AdvFrame last = *delivery.frame;
  pipeline->Cancel();
  // The frame handed out before Cancel stays intact; nothing follows.
  ExpectSameFrame(*delivery.frame, last);
  EXPECT_FALSE(pipeline->Next(delivery));
  pipeline->Cancel();
  pipeline.reset();

  // Destroyed while the workers are busy and frames wait unclaimed.
  pipeline = Pipeline(0, 60, 2);
  ASSERT_TRUE(pipeline->Next(delivery));
  pipeline.reset();
  // The recording's reader is untouched and still reads.
  ExpectSameFrame(Direct(59), Direct(59));
}

TEST_F(FramePipelineTest, ShortAndEmptyRanges) {
  OpenRecording(Recording(Encoding::kRaw16, 2));
  FramePipeline::Delivery delivery;
  // Fewer frames than workers: no more workers than frames, every frame once.
  std::unique_ptr<FramePipeline> pipeline = Pipeline(0, 2, 8);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(pipeline->WorkerCount(), 2u);
  for (int32_t index = 0; index < 2; ++index) {
    ASSERT_TRUE(pipeline->Next(delivery));
    EXPECT_EQ(delivery.frameIndex, index);
    ExpectSameFrame(AdvFrame(*delivery.frame), Direct(index));
  }
  EXPECT_FALSE(pipeline->Next(delivery));

  pipeline = Pipeline(1, 0, 4);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(pipeline->WorkerCount(), 0u);
  EXPECT_FALSE(pipeline->Next(delivery));

  // Past the index: every frame reports it, none is made up.
  pipeline = Pipeline(1, 3, 2);
  ASSERT_TRUE(pipeline->Next(delivery));
  EXPECT_TRUE(delivery.result.ok());
  for (int32_t index = 2; index < 4; ++index) {
    ASSERT_TRUE(pipeline->Next(delivery));
    EXPECT_EQ(delivery.frameIndex, index);
    EXPECT_EQ(delivery.result.code(), AdvResult::kFrameIndexOutOfRange);
    EXPECT_EQ(delivery.frame, nullptr);
  }
  EXPECT_FALSE(pipeline->Next(delivery));
}

TEST_F(FramePipelineTest, ARecordingThatCannotBeOpenedAgainStartsNothing) {
  OpenRecording(Recording(Encoding::kRaw16, 2));
  libtavrinfile::AdvRecording& source = Source();
  std::string error;
  // Moved away after it was opened: the workers cannot open it by its path.
  std::filesystem::rename(path_, path_ + ".moved");
  EXPECT_EQ(FramePipeline::Open(source, 0, 2, 2, error), nullptr);
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  // Another recording under its name since: reading it with this header
  // and index would give garbage, so it is refused too.
  OpenRecording(Recording(Encoding::kRaw16, 2));
  libtavrinfile::AdvRecording& first = Source();
  std::filesystem::rename(path_, path_ + ".old");
  ASSERT_TRUE(AdvFileBuilder::Build(Recording(Encoding::kLagarith16, 5)).WriteTo(path_));
  error.clear();
  EXPECT_EQ(FramePipeline::Open(first, 0, 2, 2, error), nullptr);
  EXPECT_NE(error.find("no longer names the open recording"), std::string::npos) << error;
}

// A player that falls behind passes over frames: it gets the one it asks
// for, the same as a direct read, and the workers read few of the frames in
// between (at most the ones already in flight when it jumped).
TEST_F(FramePipelineTest, NextFromPassesOverFramesWithoutReadingThem) {
  constexpr int kFrames = 40;
  AdvFileSpec description = Recording(Encoding::kLagarith16, kFrames);
  description.frames[30].payload = kDamagedPayload;
  OpenRecording(description);
  struct Step {
    int32_t asked;
    int32_t delivered;  // -1: nothing more
  };
  // Jumps of every size, one onto the damaged frame, an index behind the
  // next frame (answered as Next), and one past the range.
  const Step steps[] = {{0, 0},   {1, 1},   {6, 6},   {7, 7},   {2, 8},   {25, 25},
                        {26, 26}, {30, 30}, {31, 31}, {39, 39}, {45, -1}, {0, -1}};
  for (const auto& [workers, pace] : kWorkersAndPaces) {
    SCOPED_TRACE(std::to_string(workers) + PaceName(pace));
    std::unique_ptr<FramePipeline> pipeline = Pipeline(0, kFrames, workers, pace);
    ASSERT_NE(pipeline, nullptr);
    FramePipeline::Delivery delivery;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.asked);
      if (step.delivered < 0) {
        EXPECT_FALSE(pipeline->NextFrom(step.asked, delivery));
        continue;
      }
      ASSERT_TRUE(pipeline->NextFrom(step.asked, delivery));
      EXPECT_EQ(delivery.frameIndex, step.delivered);
      if (step.delivered == 30) {
        EXPECT_EQ(delivery.result.code(), AdvResult::kInvalidFrameData);
        EXPECT_EQ(delivery.frame, nullptr);
        continue;
      }
      ASSERT_TRUE(delivery.result.ok()) << delivery.result.Message();
      ExpectSameFrame(AdvFrame(*delivery.frame), Direct(step.delivered));
    }
    // Passed over: 2..5, 9..24, 27..29, 32..38 (30 frames); of each run only
    // what was in flight at the jump may have been read.
    const uint32_t passedOver = 4 + 16 + 3 + 7;
    EXPECT_LE(pipeline->FramesRead(), kFrames - passedOver + 4 * pipeline->Capacity());
    EXPECT_GE(pipeline->FramesRead(), kFrames - passedOver);
  }

  // The range need not start at 0: indexes stay the recording's.
  std::unique_ptr<FramePipeline> pipeline = Pipeline(10, 20, 2);
  FramePipeline::Delivery delivery;
  ASSERT_TRUE(pipeline->NextFrom(3, delivery));
  EXPECT_EQ(delivery.frameIndex, 10);
  ASSERT_TRUE(pipeline->NextFrom(29, delivery));
  EXPECT_EQ(delivery.frameIndex, 29);
  ExpectSameFrame(AdvFrame(*delivery.frame), Direct(29));
  EXPECT_FALSE(pipeline->Next(delivery));
}

// The consumer takes frames out by swapping in the one it no longer needs:
// what it holds is the decoded frame and stays untouched while the workers
// go on, and the pipeline keeps recycling a bounded set of buffers.
TEST_F(FramePipelineTest, ExchangedFramesAreTheCallersAndBuffersAreRecycled) {
  constexpr int kFrames = 30;
  AdvFileSpec description = Recording(Encoding::kLagarith16, kFrames);
  description.frames[12].payload = kDamagedPayload;
  OpenRecording(description);
  for (const uint32_t workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    std::unique_ptr<FramePipeline> pipeline = Pipeline(0, kFrames, workers);
    ASSERT_NE(pipeline, nullptr);
    FramePipeline::Delivery delivery;
    std::unique_ptr<AdvFrame> held;
    std::unique_ptr<AdvFrame> previousCopy;
    std::set<const uint16_t*> buffers;
    for (int32_t index = 0; index < kFrames; ++index) {
      SCOPED_TRACE(index);
      ASSERT_TRUE(pipeline->NextFrom(index, delivery));
      // The frame kept from the last round was not written to meanwhile.
      if (held && previousCopy) ExpectSameFrame(*held, *previousCopy);
      const AdvFrame* before = held.get();
      pipeline->ExchangeFrame(held);
      if (index == 12) {
        // A failed read has no frame to give: the caller keeps its own.
        EXPECT_EQ(held.get(), before);
        continue;
      }
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(held.get(), delivery.frame);
      ExpectSameFrame(*held, Direct(index));
      previousCopy = std::make_unique<AdvFrame>(*held);
      buffers.insert(held->pixels.data());
    }
    EXPECT_FALSE(pipeline->Next(delivery));
    // Every frame the pipeline ever had fits its slots, plus the one held.
    EXPECT_LE(buffers.size(), pipeline->Capacity() + 1);
  }

  // Giving nothing back costs a new buffer per frame but nothing else.
  std::unique_ptr<FramePipeline> pipeline = Pipeline(0, 6, 2);
  FramePipeline::Delivery delivery;
  for (int32_t index = 0; index < 6; ++index) {
    ASSERT_TRUE(pipeline->Next(delivery));
    std::unique_ptr<AdvFrame> taken;
    pipeline->ExchangeFrame(taken);
    ASSERT_NE(taken, nullptr);
    ExpectSameFrame(*taken, Direct(index));
  }
  EXPECT_FALSE(pipeline->Next(delivery));
}

// The export's source: frames in order come from the pipeline; a frame
// asked for again (a retry after a failure) or one further on are answered
// too.
TEST_F(FramePipelineTest, PipelineSourceAnswersRetriesAndSkips) {
  AdvFileSpec description = Recording(Encoding::kLagarith16, 8);
  description.frames[2].payload = kDamagedPayload;
  OpenRecording(description);
  std::string error;
  std::unique_ptr<PipelineFrameSource> source = PipelineFrameSource::Open(Source(), 1, 6, 2, error);
  ASSERT_NE(source, nullptr) << error;
  const AdvFrame* frame = nullptr;
  const auto expectFrame = [&](uint32_t index) {
    SCOPED_TRACE(index);
    std::string reason;
    ASSERT_TRUE(source->ReadFrame(index, frame, reason).ok()) << reason;
    ASSERT_NE(frame, nullptr);
    const AdvFrame got = *frame;
    ExpectSameFrame(got, Direct(static_cast<int32_t>(index)));
  };
  expectFrame(1);
  std::string reason;
  EXPECT_EQ(source->ReadFrame(2, frame, reason).code(), AdvResult::kInvalidFrameData);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(reason, AdvResult(AdvResult::kInvalidFrameData).Message());
  EXPECT_EQ(source->ReadFrame(2, frame, reason).code(), AdvResult::kInvalidFrameData);  // retried directly
  expectFrame(1);                                                             // an earlier one
  expectFrame(3);
  expectFrame(5);  // 4 is passed over
  expectFrame(6);
  expectFrame(7);  // past the range
}

}  // namespace
}  // namespace advtest

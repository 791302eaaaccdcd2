/*
 * Checks that RecordingOpener chooses a reader by a file's content, not its name, and that every
 * reader gives the same frames. The fixture writes one small ADV recording and exports it through
 * the SER and FITS export strategies. Each test opens those files as IRecording and compares
 * pixels and start times with exporttest::FramePixels and the exporttest timing constants. A
 * reopened copy is read on a second thread at the same time. Further tests hold the ADV adapter
 * against AdvFile read directly and check the words of each refusal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AdvExportStrategyFits.h"
#include "AdvExportStrategySer.h"
#include "AdvReaderTestSupport.h"
#include "ExportTestSupport.h"
#include "IRecording.h"
#include "RecordingOpener.h"
#include "SerReader.h"
#include "TempDir.h"

namespace {

using libtavrinfile::IRecording;
using libtavrinfile::RecordingOpener;
using libtavrinfile::SerReader;
using tavrintest::TempDir;

// Shared by the fixture's RecordingSpec and the checks below; kFrames is both the end of the
// export range and the expected FrameCount.
constexpr uint32_t kWidth = 5;
constexpr uint32_t kHeight = 3;
constexpr uint32_t kFrames = 4;

// Binary mode and a byte string write contents with zero bytes unchanged; the temporary stream is
// closed at the end of the statement.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One recording written as ADV, and exported by our own writers to SER and a
// FITS series; each copied under a name that claims another format.
class RecordingOpenerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the test before its body runs. Both exports take frames 1 to
  // kFrames, numbered from 1, so they cover the whole source.
  void SetUp() override {
    ASSERT_TRUE(source_.Open(exporttest::RecordingSpec(kWidth, kHeight, kFrames), dir_.File("source.adv")));
    libtavrinfile::AdvExportStrategySer ser;
    // Identity mapping keeps the 16-bit values unchanged, which lets exported frames be compared
    // with exporttest::FramePixels.
    ser.SetIdentityPixelMapping();
    ASSERT_EQ(exporttest::ExportRange(ser, source_, dir_.File("out.ser"), 1, kFrames),
              libtavrinfile::AdvExportStrategy::kRangeComplete)
        << ser.LastErrorText();
    libtavrinfile::AdvExportStrategyFits fits;
    fits.SetIdentityPixelMapping();
    // [FRAMENR] becomes a five-digit frame number, giving out-00001.fit to out-00004.fit as the
    // test below expects.
    ASSERT_EQ(exporttest::ExportRange(fits, source_, dir_.File("out-[FRAMENR].fit"), 1, kFrames),
              libtavrinfile::AdvExportStrategy::kRangeComplete)
        << fits.LastErrorText();
  }

  // EXPECT rather than ASSERT so it can return; callers ASSERT on the result, and a failure prints
  // the path with the opener's error.
  std::unique_ptr<IRecording> Open(const std::string& path) {
    std::string error;
    std::unique_ptr<IRecording> recording = RecordingOpener::Open(path, error);
    EXPECT_NE(recording, nullptr) << path << ": " << error;
    return recording;
  }

  // Declared before source_, so the directory exists before source_ is built and outlives it.
  TempDir dir_;
  exporttest::Source source_;
};

struct Stored {
  const char* file;
  const char* format;
};

TEST_F(RecordingOpenerTest, EveryFormatGivesTheSameFramesAndTimesAlsoWhenReopened) {
  // The names lie: the content decides.
  std::filesystem::copy_file(dir_.File("source.adv"), dir_.File("looks-like.ser"));
  // A SER file named .fits; the format expected in each Stored entry follows the bytes, not the
  // extension.
  std::filesystem::copy_file(dir_.File("out.ser"), dir_.File("looks-like.fits"));
  for (const Stored& stored : {Stored{"source.adv", "ADV"}, Stored{"out.ser", "SER"}, Stored{"out-00001.fit", "FITS"},
                               Stored{"looks-like.ser", "ADV"}, Stored{"looks-like.fits", "SER"}}) {
    SCOPED_TRACE(stored.file);
    std::unique_ptr<IRecording> recording = Open(dir_.File(stored.file));
    ASSERT_NE(recording, nullptr);
    EXPECT_STREQ(recording->FormatName(), stored.format);
    EXPECT_EQ(recording->Path(), dir_.File(stored.file));
    EXPECT_EQ(recording->Width(), kWidth);
    EXPECT_EQ(recording->Height(), kHeight);
    EXPECT_EQ(recording->BitDepth(), 16u);
    ASSERT_EQ(recording->FrameCount(), kFrames);
    EXPECT_TRUE(recording->HasFrameTimes());
    EXPECT_FALSE(recording->Header().empty());
    // A FITS series is read from one file per frame.
    const std::vector<std::string> files = recording->Files();
    // Only the first file of the series is opened, yet the reader must list all kFrames files.
    ASSERT_EQ(files.size(), std::string(stored.format) == "FITS" ? kFrames : 1u);
    EXPECT_EQ(files.back(), std::string(stored.format) == "FITS" ? dir_.File("out-00004.fit") : recording->Path());

    // The reopened reader works on its own thread, in the other direction,
    // while this one reads forwards.
    std::string error;
    // The copy must read without disturbing the original, since both are used at once below.
    std::unique_ptr<IRecording> other = recording->Reopen(error);
    ASSERT_NE(other, nullptr) << error;
    int otherMismatches = 0;
    // Failures are counted in the thread and checked only after the join.
    std::thread backwards([&other, &otherMismatches] {
      AdvFrame frame;
      std::string problem;
      for (uint32_t f = kFrames; f-- > 0;) {
        if (!other->ReadFrame(f, frame, problem).ok() ||
            frame.pixels != exporttest::FramePixels(kWidth, kHeight, static_cast<int>(f))) {
          ++otherMismatches;
        }
      }
    });
    AdvFrame frame;
    for (uint32_t f = 0; f < kFrames; ++f) {
      ASSERT_TRUE(recording->ReadFrame(f, frame, error).ok()) << error;
      EXPECT_EQ(frame.pixels, exporttest::FramePixels(kWidth, kHeight, static_cast<int>(f)));
      EXPECT_EQ(frame.startTimestamp, exporttest::kFirstStart + f * exporttest::kInterval);
    }
    backwards.join();
    EXPECT_EQ(otherMismatches, 0);

    // Index kFrames is one past the last frame; every format must refuse it with the ADV
    // out-of-range code and fill the error text.
    EXPECT_EQ(recording->ReadFrame(kFrames, frame, error).code(), AdvResult::kFrameIndexOutOfRange);
    EXPECT_FALSE(error.empty());
  }
}

// The ADV adapter must hand over exactly what AdvFile reads, status values
// and all, frame after frame into the same AdvFrame.
TEST(AdvRecordingTest, FramesAreWhatAdvFileReads) {
  TempDir dir;
  const std::string path = dir.File("small.adv");
  ASSERT_TRUE(libtavrinfile::AdvFileBuilder::Build(advtest::SmallSpec(3)).WriteTo(path));
  FileAccess access;
  ASSERT_TRUE(access.OpenForReading(path));
  AdvFile direct;
  ASSERT_TRUE(direct.ReadHeader(access).ok());

  std::string error;
  std::unique_ptr<IRecording> recording = RecordingOpener::Open(path, error);
  ASSERT_NE(recording, nullptr) << error;
  EXPECT_EQ(recording->FrameCount(), 3u);
  // The adapter's header is the image tags with two entries in front, the first naming the
  // recorder.
  ASSERT_EQ(recording->Header().size(), 2u + direct.imageTags().size());
  EXPECT_EQ(recording->Header()[0], (std::pair<std::string, std::string>{"RECORDER", "Tavrin"}));
  AdvFrame frame;
  // Out of order and into one reused AdvFrame, so anything left from the previous read shows as a
  // mismatch.
  for (uint32_t f : {2u, 0u, 1u}) {
    ASSERT_TRUE(direct.ReadFrame(access, static_cast<int32_t>(f)).ok());
    const AdvFrame& expected = *direct.currentFrame();
    ASSERT_TRUE(recording->ReadFrame(f, frame, error).ok()) << error;
    EXPECT_EQ(frame.frameIndex, expected.frameIndex);
    EXPECT_EQ(frame.pixels, expected.pixels);
    EXPECT_EQ(frame.startTimestamp, expected.startTimestamp);
    EXPECT_EQ(frame.midTimestamp, expected.midTimestamp);
    EXPECT_EQ(frame.exposure, expected.exposure);
    ASSERT_EQ(frame.statusEntries.size(), expected.statusEntries.size());
    for (size_t s = 0; s < frame.statusEntries.size(); ++s) {
      EXPECT_EQ(frame.statusEntries[s].text, expected.statusEntries[s].text);
      EXPECT_EQ(frame.statusEntries[s].integerValue, expected.statusEntries[s].integerValue);
    }
  }
  EXPECT_EQ(recording->ReadFrame(3, frame, error).code(), AdvResult::kFrameIndexOutOfRange);
  EXPECT_EQ(error, AdvResult(AdvResult::kFrameIndexOutOfRange).Message());
}

TEST(RecordingOpenerRefusal, WhatIsNoRecordingIsRefusedInPlainWords) {
  TempDir dir;
  std::string error;
  // The first entry is built with an explicit length so its zero bytes are kept. None of these
  // opens as a recording, so the opener's own message is expected whatever the extension.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)},
           {"notes.ser", "observing notes\n"},
           {"empty.adv", ""},
           {"short.fits", "SIMPLE "}}) {
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    EXPECT_EQ(RecordingOpener::Open(path, error), nullptr) << name;
    EXPECT_EQ(error, path + " is not a recording this program can open (ADV, SER or FITS)");
  }

  EXPECT_EQ(RecordingOpener::Open(dir.File("missing.ser"), error), nullptr);
  // rfind at position 0 tests that the error begins with this text; the system's reason follows
  // the colon.
  EXPECT_EQ(error.rfind("Cannot open " + dir.File("missing.ser") + ": ", 0), 0u) << error;
  EXPECT_EQ(RecordingOpener::Open(dir.Path().string(), error), nullptr);
  EXPECT_FALSE(error.empty());

  // A file that announces a format but breaks it gets its reader's words.
  std::string ser = "LUCAM-RECORDER";
  ser.resize(SerReader::kHeaderSize + 100, '\0');
  // With the file id in place the content passes as SER, so the refusal comes from SerReader
  // itself.
  ser[22] = 7;  // LittleEndian must be 0 or 1
  const std::string serPath = dir.File("bad.ser");
  WriteBytes(serPath, ser);
  std::string readerError;
  EXPECT_EQ(SerReader::Open(serPath, readerError), nullptr);
  EXPECT_EQ(RecordingOpener::Open(serPath, error), nullptr);
  EXPECT_EQ(error, readerError);

  libtavrinfile::AdvFileSpec noIndex = advtest::SmallSpec(2);
  // An ADV file without index tables is taken as ADV and refused with the reader's index message
  // inside the error.
  noIndex.writeIndex = false;
  const std::string advPath = dir.File("no-index.adv");
  ASSERT_TRUE(libtavrinfile::AdvFileBuilder::Build(noIndex).WriteTo(advPath));
  EXPECT_EQ(RecordingOpener::Open(advPath, error), nullptr);
  EXPECT_NE(error.find(AdvResult(AdvResult::kIndexTablesMissing).Message()), std::string::npos) << error;
}

}  // namespace

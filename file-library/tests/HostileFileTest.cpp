// Files built to hurt the reader, the recovery and the writer: absurd
// sizes and counts in tiny files, extreme timestamps and full tag counts.
// Each case here was found by the fuzzers (fuzz/) or stands for the
// hostile-file limits the reader promises.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "AdvFile.h"
#include "AdvRecording.h"
#include "AdvExportStrategySer.h"
#include "AdvFileBuilder.h"
#include "AdvReaderTestSupport.h"
#include "FileAccess.h"

namespace advtest {
namespace {

class HostileFileTest : public AdvReaderFixture {};

// One KiB claiming a 100000 x 100000 frame (its four-byte Lagarith16 payload
// is a valid constant frame) and four billion index entries.
TEST_F(HostileFileTest, OneKibFileClaimingHugeFrameAndIndexAllocatesNothingForThem) {
  AdvFileSpec description = SmallSpec(1);
  description.width = 100000;
  description.height = 100000;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  description.frames[0].payload = {0x00, 0x00, 0x34, 0x12};
  description.mainIndexCount = 4'000'000'000u;
  AdvFileImage image = AdvFileBuilder::BuildPaddedTo(description, 1024);
  ASSERT_EQ(image.bytes.size(), 1024u);

  // The count is refused against the bytes left, before any entry is
  // reserved: an index that cannot fit in the file reads as missing.
  EXPECT_EQ(OpenReader(image).code(), AdvResult::kIndexTablesMissing);
  EXPECT_EQ(file_->mainIndex().capacity(), 0u);

  // With the count put right the file opens; the frame is refused before its
  // image or decoder state is allocated.
  const int64_t mainListPosition = image.indexTableOffset + 9;
  image.PatchUInt32(mainListPosition, 1);
  ASSERT_EQ(OpenReader(image).code(), 0);
  EXPECT_EQ(file_->ReadFrame(*access_, 0).code(), AdvResult::kOutOfMemory);
  EXPECT_EQ(file_->currentFrame()->pixels.capacity(), 0u);
}

struct TraceTimeCase {
  const char* name;
  int64_t firstStart;
  int64_t secondStart;
  const char* expectedMilliseconds;
};

// The trace shows the time since the first frame in milliseconds, truncated
// toward zero and then to 32 bits. Differences of more than 2^31 ms come from
// damaged timestamps; the fuzzer found that converting them straight to int32
// was undefined (on x86 every one of them printed -2147483648).
const TraceTimeCase kTraceTimeCases[] = {
    {"FortyMilliseconds", 1'000'000'000, 1'040'000'000, "40"},
    {"TwoToThe31Milliseconds", 0, 2'147'483'648'000'000, "-2147483648"},
    {"ThreeBillionMilliseconds", 0, 3'000'000'000'000'000, "-1294967296"},
    {"TwoToThe32MillisecondsWrapsToZero", 0, 4'294'967'296'000'000, "0"},
    {"LargestTimestamp", 0, std::numeric_limits<int64_t>::max(), "2077252342"},
    {"EarlierThanTheFirstWrapsUnsigned", 1, 0, "-140462611"},
};

void PrintTo(const TraceTimeCase& c, std::ostream* out) { *out << c.name; }

class RecoveryTraceTimeTest : public HostileFileTest, public ::testing::WithParamInterface<TraceTimeCase> {};

TEST_P(RecoveryTraceTimeTest, PrintsTheTimeTruncatedTo32Bits) {
  const TraceTimeCase& c = GetParam();
  AdvFileSpec description = SmallSpec(2);
  description.frames[0].startTimestamp = c.firstStart;
  description.frames[1].startTimestamp = c.secondStart;
  description.writeIndex = false;
  const AdvFileImage image = AdvFileBuilder::Build(description);
  ASSERT_EQ(OpenReader(image).code(), AdvResult::kIndexTablesMissing);

  const std::string tracePath = (folder_ / "trace.txt").string();
  std::FILE* trace = std::fopen(tracePath.c_str(), "w+");
  ASSERT_NE(trace, nullptr);
  file_->setRecoveryTrace(trace);
  EXPECT_EQ(file_->RecoverIndex(*access_, false).code(), 0);
  std::rewind(trace);
  std::string text;
  for (int ch; (ch = std::fgetc(trace)) != EOF;) text.push_back(static_cast<char>(ch));
  std::fclose(trace);

  const std::string expected = "- found image # 1 at offset = " + std::to_string(image.frameOffsets[1] + 4) +
                               ", time (ms) = " + c.expectedMilliseconds + ", stream ID = 0, ";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  ASSERT_EQ(file_->mainIndex().size(), 2u);
  const uint64_t sinceFirst = static_cast<uint64_t>(c.secondStart) - static_cast<uint64_t>(c.firstStart);
  EXPECT_EQ(file_->mainIndex()[1].elapsed, static_cast<int64_t>(sinceFirst / 100));
}

INSTANTIATE_TEST_SUITE_P(AllCases, RecoveryTraceTimeTest, ::testing::ValuesIn(kTraceTimeCases),
                         [](const ::testing::TestParamInfo<TraceTimeCase>& info) { return info.param.name; });

// Only a regular file opens as a recording. A FIFO would block the open
// until a writer comes (forever, for a user's mistake); a folder or a
// device holds no recording. Each is refused at once with its reason.
TEST_F(HostileFileTest, OnlyARegularFileOpensForReading) {
  const std::string fifo = (folder_ / "pipe.adv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  struct Case {
    std::string path;
    int error;
    std::string text;
  };
  const Case cases[] = {
      {fifo, FileAccess::kNotRegularFile, "not a regular file"},
      {"/dev/null", FileAccess::kNotRegularFile, "not a regular file"},
      {folder_.string(), EISDIR, std::strerror(EISDIR)},
      {(folder_ / "missing.adv").string(), ENOENT, std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileAccess access;
    EXPECT_FALSE(access.OpenForReading(c.path));
    EXPECT_FALSE(access.isOpen());
    EXPECT_EQ(access.openError(), c.error);
    EXPECT_EQ(FileAccess::OpenFailureText(access.openError()), c.text);
  }
  // A recording opens, and says nothing failed.
  const std::string path = Write(AdvFileBuilder::Build(SmallSpec(1)));
  FileAccess access;
  ASSERT_TRUE(access.OpenForReading(path));
  EXPECT_EQ(access.openError(), 0);
  AdvFile file;
  EXPECT_EQ(file.ReadHeader(access).code(), 0);
  ASSERT_EQ(file.ReadFrame(access, 0).code(), 0);
}

// A header claiming frames larger than any frame may be is refused before
// anything is sized by it: by the reader for each frame, and by the writer
// before it sets up an encoder for such an image.
TEST_F(HostileFileTest, FrameSizeBeyondTheLimitIsRefusedBeforeAllocating) {
  AdvFileSpec description = SmallSpec(1);
  description.width = 640;
  description.height = 7'733'728;
  ASSERT_EQ(OpenReader(description).code(), 0);
  EXPECT_EQ(file_->FrameSizeProblem(),
            "frames of 640 x 7733728 pixels are larger than the 268435456 pixels a frame may have");
  EXPECT_EQ(file_->ReadFrame(*access_, 0).code(), AdvResult::kOutOfMemory);
  EXPECT_EQ(file_->currentFrame()->pixels.capacity(), 0u);

  FileAccess target;
  ASSERT_TRUE(target.OpenForWriting((folder_ / "copy.adv").string()));
  file_->setCompress(true);
  EXPECT_EQ(file_->WriteHeader(target).code(), AdvResult::kOutOfMemory);
  file_->setCompress(false);

  // An export says so at its start, before its frame buffer (19 GB here) is
  // sized and before the target is created.
  const std::string serPath = (folder_ / "huge.ser").string();
  libtavrinfile::AdvExportStrategySer strategy;
  strategy.SetIdentityPixelMapping();
  auto copyAccess = std::make_unique<FileAccess>();
  ASSERT_TRUE(copyAccess->OpenForReading(access_->readPath()));
  std::unique_ptr<AdvFile> copy = file_->CopyForReading(*copyAccess);
  libtavrinfile::AdvRecording recording(std::move(copyAccess), std::move(copy));
  EXPECT_EQ(strategy.Start(recording, serPath, 1, 1, nullptr, 1), libtavrinfile::AdvExportStrategy::kOutOfMemory);
  EXPECT_EQ(strategy.LastErrorText(), "The recording's " + file_->FrameSizeProblem());
  EXPECT_FALSE(std::filesystem::exists(serPath));

  // At the limit itself a frame is acceptable.
  description.width = 1 << 14;
  description.height = 1 << 14;
  ASSERT_EQ(OpenReader(description).code(), 0);
  EXPECT_EQ(file_->FrameSizeProblem(), "");
}

class LayoutTagLimitTest : public HostileFileTest, public ::testing::WithParamInterface<bool> {};

// A layout may hold 255 tags of its own; the writer adds the compression tag
// to a one-byte count. Found by the rewrite fuzzer: the count wrapped to 0
// and the copy did not open. The copy now carries the first 254 tags.
TEST_P(LayoutTagLimitTest, CopyOfLayoutWith255TagsOpensWithTheFirst254AndCompression) {
  const bool compress = GetParam();
  AdvFileSpec description = SmallSpec(2);
  description.layouts[0].tags.clear();
  for (int i = 0; i < 255; ++i) description.layouts[0].tags.push_back({"K" + std::to_string(i), "v" + std::to_string(i)});
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->layouts()[0].tags.size(), 255u);

  const std::string copyPath = (folder_ / "copy.adv").string();
  FileAccess target;
  ASSERT_TRUE(target.OpenForWriting(copyPath));
  for (AdvIndexEntry& entry : file_->mainIndex()) entry.selected = 1;
  file_->setCompress(compress);
  ASSERT_TRUE(file_->WriteHeader(target).ok());
  std::vector<std::vector<uint16_t>> pixels;
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(file_->ReadFrame(*access_, i).ok());
    pixels.push_back(file_->currentFrame()->pixels);
    ASSERT_TRUE(file_->WriteFrame(target).ok());
  }
  ASSERT_TRUE(file_->WriteIndex(target).ok());
  ASSERT_TRUE(target.Close());

  FileAccess copyAccess;
  ASSERT_TRUE(copyAccess.OpenForReading(copyPath));
  AdvFile copy;
  ASSERT_EQ(copy.ReadHeader(copyAccess).code(), 0);
  const AdvLayout& layout = copy.layouts()[0];
  ASSERT_EQ(layout.tags.size(), 255u);
  EXPECT_EQ(layout.tags.entries()[0].key, "K0");
  EXPECT_EQ(layout.tags.entries()[253].key, "K253");
  EXPECT_EQ(layout.tags.ValueOf("K253"), "v253");
  EXPECT_EQ(layout.tags.entries()[254].key, "SECTION-DATA-COMPRESSION");
  EXPECT_EQ(layout.lagarith16, compress);
  ASSERT_EQ(copy.frameCount(), 2u);
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(copy.ReadFrame(copyAccess, i).ok());
    EXPECT_EQ(copy.currentFrame()->pixels, pixels[static_cast<size_t>(i)]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, LayoutTagLimitTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Lagarith16" : "Uncompressed";
                         });

}  // namespace
}  // namespace advtest

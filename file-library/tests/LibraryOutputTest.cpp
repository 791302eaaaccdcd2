// The library never writes to the process's standard output or error: what
// it has to say goes to its log, which the program keeps in a file and the
// tool shows with --verbose. A stray line on standard output would corrupt
// the tool's JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdvReaderTestSupport.h"
#include "LogCapture.h"

namespace advtest {
namespace {

class LibraryOutputTest : public AdvReaderFixture {
 protected:
  // Runs `step` with the process's streams captured; fails on anything
  // written to them and returns the log lines.
  template <typename Step>
  std::vector<std::string> LoggedBy(const Step& step) {
    tavrintest::LogCapture log;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    step();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    return log.Lines();
  }
};

TEST_F(LibraryOutputTest, RecoveryTracesGoToTheLogLineByLineUnlessAStreamIsGiven) {
  AdvFileSpec description = SmallSpec(3);
  description.writeIndex = false;
  const AdvFileImage image = AdvFileBuilder::Build(description);
  ASSERT_EQ(OpenReader(image).code(), AdvResult::kIndexTablesMissing);

  const std::vector<std::string> lines = LoggedBy([&] { ASSERT_EQ(file_->RecoverIndex(*access_, true).code(), 0); });
  ASSERT_EQ(file_->frameCount(), 3u);
  const int64_t record = image.frameOffsets[1] - image.frameOffsets[0];
  const std::vector<std::string> expected = {
      "I recovery: index table missing; trying to recover...",
      "I recovery: - found image # 0 at offset = " + std::to_string(image.frameOffsets[0] + 4) +
          ", time (ms) = 0, stream ID = 0, len = " + std::to_string(record),
      "I recovery: - found image # 1 at offset = " + std::to_string(image.frameOffsets[1] + 4) +
          ", time (ms) = 1000, stream ID = 0, len = " + std::to_string(record),
      "I recovery: - found image # 2 at offset = " + std::to_string(image.frameOffsets[2] + 4) +
          ", time (ms) = 2000, stream ID = 0, len = " + std::to_string(access_->size() - image.frameOffsets[2]),
  };
  EXPECT_EQ(lines, expected);

  // Silenced, nothing is traced anywhere.
  ASSERT_EQ(OpenReader(image).code(), AdvResult::kIndexTablesMissing);
  file_->setRecoveryTrace(nullptr);
  EXPECT_EQ(LoggedBy([&] { ASSERT_EQ(file_->RecoverIndex(*access_, false).code(), 0); }),
            std::vector<std::string>{});
}

TEST_F(LibraryOutputTest, StatusTypeOutOfRangeIsLoggedByTheWriterToo) {
  AdvFileSpec description = SmallSpec(1);
  description.statusTags[1].type = 7;
  description.frames[0].status = {{1, 7, 0, 0.0f, {}}};
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);

  FileAccess target;
  ASSERT_TRUE(target.OpenForWriting((folder_ / "copy.adv").string()));
  file_->mainIndex()[0].selected = 1;
  const std::vector<std::string> lines = LoggedBy([&] {
    ASSERT_TRUE(file_->WriteHeader(target).ok());
    ASSERT_TRUE(file_->WriteFrame(target).ok());
    ASSERT_TRUE(file_->WriteIndex(target).ok());
  });
  EXPECT_EQ(lines, std::vector<std::string>{"W fse->statusType out of range"});
  EXPECT_TRUE(target.Close());
}

}  // namespace
}  // namespace advtest

#include "RotatingLogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileContents.h"
#include "Log.h"
#include "TempDir.h"

namespace libtavrinbase {
namespace {

namespace fs = std::filesystem;

// Every line starts with this 25-byte stamp under the fixed clock.
constexpr const char* kStamp = "2012-02-29 13:14:15.678  ";

LogTime FixedClock() { return LogTime{68'217'255, 678'999'999}; }

void WriteAll(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string Line(const std::string& text) { return kStamp + text + "\n"; }

// A private folder, the fixed clock, and the logger left detached afterwards.
class RotatingLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousClock_ = SetLogClock(&FixedClock);
  }

  void TearDown() override {
    SetLogSink(nullptr);
    SetLogClock(previousClock_);
  }

  tavrintest::TempDir dir_;
  const fs::path folder_ = dir_.Path();
  LogClock previousClock_ = nullptr;
};

TEST_F(RotatingLogFileTest, AppendsToAFileBelowTheLimit) {
  const fs::path path = folder_ / "a.log";
  WriteAll(path, "earlier run\n");
  RotatingLogFile file(path, 1000);
  ASSERT_TRUE(file.Open());
  SetLogSink(&file);
  Log("I started");
  Log("W second");
  // The logger flushes every line, so it is on disk while the file is open.
  EXPECT_EQ(tavrintest::ReadFileText(path), "earlier run\n" + Line("I started") + Line("W second"));
  EXPECT_FALSE(fs::exists(file.previousPath()));
}

// Lines of 34 bytes and a limit of 100: two lines fit, the third begins a
// new file. Only one previous file is ever kept.
TEST_F(RotatingLogFileTest, BeginsANewFileBeforeALineWouldPassTheLimit) {
  const fs::path path = folder_ / "b.log";
  RotatingLogFile file(path, 100);
  ASSERT_TRUE(file.Open());
  SetLogSink(&file);
  for (int n = 1; n <= 7; ++n) {
    Log(("I line " + std::to_string(n)).c_str());
    EXPECT_LE(fs::file_size(path), 100u) << "after line " << n;
  }
  EXPECT_EQ(tavrintest::ReadFileText(file.previousPath()), Line("I line 5") + Line("I line 6"));
  EXPECT_EQ(tavrintest::ReadFileText(path), Line("I line 7"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(RotatingLogFileTest, AFileAlreadyAtTheLimitIsSetAsideWhenOpened) {
  struct Case {
    const char* name;
    size_t existingBytes;
    bool setAside;
  };
  for (const Case& c : {Case{"below", 99, false}, Case{"at", 100, true}, Case{"past", 250, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / (std::string(c.name) + ".log");
    const std::string existing(c.existingBytes, 'x');
    WriteAll(path, existing);
    fs::path previous = path;
    previous += ".1";
    WriteAll(previous, "an older rotation");

    RotatingLogFile file(path, 100);
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(tavrintest::ReadFileText(path), c.setAside ? "" : existing);
    EXPECT_EQ(tavrintest::ReadFileText(previous), c.setAside ? existing : "an older rotation");
  }
}

TEST_F(RotatingLogFileTest, ALineLongerThanTheLimitIsKeptWhole) {
  const fs::path path = folder_ / "c.log";
  RotatingLogFile file(path, 40);
  ASSERT_TRUE(file.Open());
  SetLogSink(&file);
  const std::string longText = "E " + std::string(100, 'y');
  Log("I short");
  Log(longText.c_str());
  EXPECT_EQ(tavrintest::ReadFileText(file.previousPath()), Line("I short"));
  EXPECT_EQ(tavrintest::ReadFileText(path), Line(longText));
  // The next line does not join the oversized one.
  Log("I after");
  EXPECT_EQ(tavrintest::ReadFileText(file.previousPath()), Line(longText));
  EXPECT_EQ(tavrintest::ReadFileText(path), Line("I after"));
}

TEST_F(RotatingLogFileTest, AFolderThatIsNotThereFailsOpenAndLinesAreDropped) {
  // A plain file where the folder should be: fails for every user, root too.
  WriteAll(folder_ / "not-a-folder", "");
  const fs::path path = folder_ / "not-a-folder" / "d.log";
  RotatingLogFile file(path, 100);
  EXPECT_FALSE(file.Open());
  EXPECT_FALSE(file.IsOpen());
  SetLogSink(&file);
  Log("E goes nowhere");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace libtavrinbase

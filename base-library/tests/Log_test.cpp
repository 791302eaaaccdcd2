#include "Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileContents.h"
#include "TempDir.h"

namespace libtavrinbase {
namespace {

// Reads the file through a handle of its own, so only what the logger has
// flushed is visible.
using tavrintest::ReadFileText;

std::atomic<int> clockReads{0};

// 2012-02-29 13:14:15 and 678,999,999 ns: a leap day and a millisecond that
// must be truncated, not rounded.
LogTime FixedClock() {
  ++clockReads;
  return LogTime{68'217'255, 678'999'999};
}

// Each test starts with no stream and the counting fixed clock, and leaves
// the process-wide logger as it found it.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogStream(nullptr);
    previousClock_ = SetLogClock(&FixedClock);
    clockReads = 0;
    path_ = dir_.Path() / "log.txt";
    file_ = std::fopen(path_.string().c_str(), "wb");
    ASSERT_NE(file_, nullptr);
  }

  void TearDown() override {
    SetLogStream(nullptr);
    SetLogClock(previousClock_);
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  tavrintest::TempDir dir_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  LogClock previousClock_ = nullptr;
};

// Clocks the old calendar tables left undated; a clock no timestamp can
// hold says so instead of showing a date.
LogTime settableTime{0, 0};
LogTime SettableClock() { return settableTime; }

TEST_F(LogTest, StampsEveryDateATimestampHoldsAndUnknownBeyond) {
  SetLogStream(file_);
  SetLogClock(&SettableClock);
  struct Case {
    LogTime time;
    const char* stamp;
  };
  const Case cases[] = {
      {{1'546'297'200, 999'999}, "2058-12-31 23:00:00.000"},
      {{2'845'238'399, 999'999'999}, "2100-02-28 23:59:59.999"},
      {{-1, 0}, "2009-12-31 23:59:59.000"},
      {{9'223'372'036, 854'775'807}, "2302-04-12 23:47:16.854"},
      {{9'223'372'036, 854'775'808}, "unknown"},
      {{std::numeric_limits<int64_t>::max(), 0}, "unknown"},
      {{std::numeric_limits<int64_t>::min(), 0}, "unknown"},
  };
  std::string expected;
  for (const Case& c : cases) {
    settableTime = c.time;
    Log("I line");
    expected += std::string(c.stamp) + "  I line\n";
  }
  EXPECT_EQ(ReadFileText(path_), expected);
}

TEST_F(LogTest, WithoutStreamReturnsBeforeReadingTheClock) {
  Log("I nothing to see");
  Log("E still nothing");
  EXPECT_EQ(clockReads.load(), 0);
}

TEST_F(LogTest, WritesOneFlushedLinePerCallInTheFixedFormat) {
  SetLogStream(file_);
  Log("I OrbicastView: show pixel overflow:  1");
  // The stream stays open, so the line is on the file only if Log flushed it.
  EXPECT_EQ(ReadFileText(path_), "2012-02-29 13:14:15.678  I OrbicastView: show pixel overflow:  1\n");

  Log("W second line");
  EXPECT_EQ(ReadFileText(path_),
            "2012-02-29 13:14:15.678  I OrbicastView: show pixel overflow:  1\n"
            "2012-02-29 13:14:15.678  W second line\n");
  EXPECT_EQ(clockReads.load(), 2);
}

TEST_F(LogTest, DetachingTheStreamStopsWriting) {
  SetLogStream(file_);
  Log("I kept");
  SetLogStream(nullptr);
  clockReads = 0;
  Log("I dropped");

  EXPECT_EQ(ReadFileText(path_), "2012-02-29 13:14:15.678  I kept\n");
  EXPECT_EQ(clockReads.load(), 0);
}

// A sink and a stream take each other's place; neither gets the other's lines.
TEST_F(LogTest, ASinkAndAStreamReplaceEachOther) {
  struct CollectingSink : ILogSink {
    std::string lines;
    void WriteLine(const char* stamp, const char* text) override { lines += std::string(stamp) + text + "\n"; }
  } sink;

  SetLogStream(file_);
  Log("I to the stream");
  SetLogSink(&sink);
  Log("W to the sink");
  SetLogStream(file_);
  Log("I to the stream again");
  SetLogSink(nullptr);
  clockReads = 0;
  Log("I to nobody");

  EXPECT_EQ(ReadFileText(path_), "2012-02-29 13:14:15.678  I to the stream\n2012-02-29 13:14:15.678  I to the stream again\n");
  EXPECT_EQ(sink.lines, "2012-02-29 13:14:15.678  W to the sink\n");
  EXPECT_EQ(clockReads.load(), 0);
}

TEST_F(LogTest, LinesFromConcurrentThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 250;
  SetLogStream(file_);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Long texts make a torn line far more likely if writes were not serialised.
      const std::string padding(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesPerThread; ++i) {
        Log(("I thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding).c_str());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesPerThread; ++i) {
      expected.insert("2012-02-29 13:14:15.678  I thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                      std::string(200, static_cast<char>('a' + t)));
    }
  }
  std::istringstream lines(ReadFileText(path_));
  std::set<std::string> written;
  std::string line;
  int lineCount = 0;
  while (std::getline(lines, line)) {
    ++lineCount;
    written.insert(line);
  }
  EXPECT_EQ(lineCount, kThreads * kLinesPerThread);
  EXPECT_EQ(written, expected);
}

TEST(LogClockTest, SystemClockCountsFrom2010InUtc) {
  // 2010-01-01 00:00:00 UTC is 1,262,304,000 s after the Unix epoch. The
  // bounds come from the same clock: std::time() reads the coarse kernel
  // clock, which can still show the previous second for a few milliseconds.
  const auto unixSeconds = [] {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  const int64_t before = unixSeconds();
  const LogTime now = SystemLogClock();
  const int64_t after = unixSeconds();

  EXPECT_GE(now.secondsSince2010, before - 1'262'304'000);
  EXPECT_LE(now.secondsSince2010, after - 1'262'304'000);
  EXPECT_GE(now.nanoseconds, 0);
  EXPECT_LT(now.nanoseconds, 1'000'000'000);
}

TEST(LogClockTest, NullClockRestoresTheSystemClock) {
  const LogClock original = SetLogClock(&FixedClock);
  EXPECT_EQ(SetLogClock(nullptr), &FixedClock);
  EXPECT_EQ(SetLogClock(original), &SystemLogClock);
}

}  // namespace
}  // namespace libtavrinbase

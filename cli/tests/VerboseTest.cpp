#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFileBuilder.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::TempDir;
namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

constexpr uint32_t kW = 16;
constexpr uint32_t kH = 8;

std::vector<uint16_t> Pixels(int n) {
  std::vector<uint16_t> pixels(kW * kH);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(1000 + (i * 7 + n * 13) % 1000);
  return pixels;
}

// Three Lagarith16 frames, the second with a malformed frequency table: the
// export leaves it out with --skip-damaged, which the library logs.
AdvFileSpec WithDamagedSecondFrame() {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  for (int n = 0; n < 3; ++n) {
    description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                       AdvFileBuilder::Lagarith16Payload(Pixels(n), kW, kH)));
  }
  description.frames[1].payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};
  return description;
}

// A log line as the library writes it: UTC time stamp, two blanks, level.
const std::regex kLogLine(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  [IWE] )");

class VerboseTest : public ::testing::Test {
 protected:
  void SetUp() override { SmallRecording::Write(WithDamagedSecondFrame(), source_); }
  ToolRunner::Output Tool(const std::vector<std::string>& arguments) {
    return ToolRunner::Run(arguments, folder_.Path().string());
  }

  TempDir folder_;
  std::string source_ = folder_.File("damaged.adv");
};

// --verbose adds the library's log to standard error, before or after the
// command, and leaves standard output (the JSON) byte for byte as it was.
TEST_F(VerboseTest, LogGoesToStandardErrorAndStandardOutputStaysTheSame) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    // A line the library logs for this command; empty when it logs none.
    std::string logged;
  };
  const std::string target = folder_.File("out.ser");
  const std::string missing = folder_.File("no-such-folder/out.ser");
  const Case cases[] = {
      {"frame left out", {"export", source_, "--format", "ser", "-o", target, "--skip-damaged"}, 0,
       "  E export: Cannot read frame 2: Invalid frame data"},
      {"target not writable", {"export", source_, "--format", "ser", "-o", missing, "--last", "1"}, 1,
       "  E export: Cannot create " + missing + ": No such file or directory"},
      {"nothing to log", {"info", source_}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRunner::Output quiet = Tool(c.arguments);
    EXPECT_EQ(quiet.exitStatus, c.exitStatus) << quiet.err;
    EXPECT_FALSE(std::regex_search(quiet.err, kLogLine)) << quiet.err;

    std::vector<std::string> before = c.arguments;
    before.insert(before.begin(), "--verbose");
    std::vector<std::string> after = c.arguments;
    after.insert(after.begin() + 1, "--verbose");
    for (const std::vector<std::string>& arguments : {before, after}) {
      const ToolRunner::Output verbose = Tool(arguments);
      EXPECT_EQ(verbose.exitStatus, c.exitStatus) << verbose.err;
      EXPECT_EQ(verbose.out, quiet.out);
      if (c.logged.empty()) {
        EXPECT_EQ(verbose.err, quiet.err);
      } else {
        EXPECT_NE(verbose.err.find(c.logged + "\n"), std::string::npos) << verbose.err;
        EXPECT_TRUE(std::regex_search(verbose.err, kLogLine)) << verbose.err;
        // The tool's own messages are all still there.
        std::istringstream messages(quiet.err);
        for (std::string line; std::getline(messages, line);) {
          EXPECT_NE(verbose.err.find(line + "\n"), std::string::npos) << line;
        }
      }
    }
    if (c.exitStatus == 0) {
      EXPECT_FALSE(quiet.out.empty());
    }
  }
}

}  // namespace

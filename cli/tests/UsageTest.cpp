#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SmallRecording.h"
#include "TempFolder.h"
#include "ToolRunner.h"

namespace {

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override { SmallRecording::Write(SmallRecording::Description(), file_); }
  TempFolder folder_;
  std::string file_ = folder_.Path("small.adv");
};

// Anything the command line does not describe exits 2 with a message on
// standard error and nothing on standard output.
TEST_F(UsageTest, MalformedCommandLinesExitWith2) {
  const std::string missing = folder_.Path("missing.adv");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"info"},
      {"info", file_, "extra"},
      {"info", missing},
      {"info", folder_.Path("")},
      {"info", file_, "--recover", "medium"},
      {"info", file_, "--recover"},
      {"info", file_, "--no-such-option"},
      {"frame", file_},
      {"frame", missing, "0"},
      {"frame", file_, "0", "--pgm"},
      {"frame", file_, "0", "--recover", "quick"},
      {"recover", file_, "-o", folder_.Path("out.adv")},
      {"recover", file_, "--fast", "--slow", "-o", folder_.Path("out.adv")},
      {"recover", file_, "--fast"},
      {"recover", missing, "--slow", "-o", folder_.Path("out.adv")},
      {"frame", file_, "zero"},
      {"demo"},
      {"demo", folder_.Path("a.adv"), folder_.Path("b.adv")},
      {"info", file_, "demo", folder_.Path("a.adv")},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string line;
    for (const std::string& argument : arguments) line += " " + argument;
    SCOPED_TRACE("tavrin" + line);
    const ToolRunner::Output run = ToolRunner::Run(arguments, folder_.Path(""));
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

TEST_F(UsageTest, HelpGoesToStandardOutputWithStatus0) {
  const ToolRunner::Output run = ToolRunner::Run({"--help"}, folder_.Path(""));
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* command : {"info", "frame", "demo", "recover", "photometry"}) EXPECT_NE(run.out.find(command), std::string::npos);
}

}  // namespace

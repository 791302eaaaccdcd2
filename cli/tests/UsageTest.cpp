/*
 * Command-line tests that run the built tool on a freshly written SmallRecording and check its
 * exit status and what it prints to each stream. Malformed arguments must exit 2 with a message
 * only on standard error. Help and version must exit 0. Numbers out of range must be refused with
 * a message in words. Each test gets its own temp folder, which also holds the captured output
 * files.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SmallRecording.h"
#include "TavrinVersion.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::TempDir;
namespace {

class UsageTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test reads a newly written small.adv.
  void SetUp() override { SmallRecording::Write(SmallRecording::Description(), file_); }
  TempDir folder_;
  // This depends on folder_ being declared first, because members are initialised in declaration
  // order.
  std::string file_ = folder_.File("small.adv");
};

// Anything the command line does not describe exits 2 with a message on
// standard error and nothing on standard output.
TEST_F(UsageTest, MalformedCommandLinesExitWith2) {
  // Nothing is ever written at this path.
  const std::string missing = folder_.File("missing.adv");
  // The recover cases cover neither --fast nor --slow, both of them, and a mode with no -o, as
  // well as a missing input file.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"info"},
      {"info", file_, "extra"},
      {"info", missing},
      {"info", folder_.File("")},
      {"info", file_, "--recover", "medium"},
      {"info", file_, "--recover"},
      {"info", file_, "--no-such-option"},
      {"frame", file_},
      {"frame", missing, "0"},
      {"frame", file_, "0", "--pgm"},
      {"frame", file_, "0", "--recover", "quick"},
      {"recover", file_, "-o", folder_.File("out.adv")},
      {"recover", file_, "--fast", "--slow", "-o", folder_.File("out.adv")},
      {"recover", file_, "--fast"},
      {"recover", missing, "--slow", "-o", folder_.File("out.adv")},
      {"frame", file_, "zero"},
      {"demo"},
      {"demo", folder_.File("a.adv"), folder_.File("b.adv")},
      {"info", file_, "demo", folder_.File("a.adv")},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string line;
    for (const std::string& argument : arguments) line += " " + argument;
    // The rebuilt command line labels any failure with the case that caused it.
    SCOPED_TRACE("tavrin" + line);
    const ToolRunner::Output run = ToolRunner::Run(arguments, folder_.Path().string());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    // Only the presence of a message is checked here; its wording is checked in
    // RefusedNumbersAreExplainedInWords.
    EXPECT_NE(run.err, "");
  }
}

TEST_F(UsageTest, HelpGoesToStandardOutputWithStatus0) {
  const ToolRunner::Output run = ToolRunner::Run({"--help"}, folder_.Path().string());
  EXPECT_EQ(run.exitStatus, 0);
  // A plain substring search, so each command name only has to appear somewhere in the help text.
  for (const char* command : {"info", "frame", "demo", "recover", "photometry"}) EXPECT_NE(run.out.find(command), std::string::npos);
  // The two ways of counting frames are easy to mix up; each help says which it uses.
  EXPECT_NE(ToolRunner::Run({"frame", "--help"}, folder_.Path().string()).out.find("counted from 0"), std::string::npos);
  EXPECT_NE(ToolRunner::Run({"export", "--help"}, folder_.Path().string()).out.find("counted from 1"), std::string::npos);
}

TEST_F(UsageTest, VersionIsTheProjectVersion) {
  const ToolRunner::Output run = ToolRunner::Run({"--version"}, folder_.Path().string());
  EXPECT_EQ(run.exitStatus, 0);
  // TAVRIN_VERSION must expand to a string literal so that it joins the literals around it.
  EXPECT_EQ(run.out, "tavrin " TAVRIN_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

// A refused number is explained in words and within the option's own limits,
// never as a failed conversion or a double's range.
TEST_F(UsageTest, RefusedNumbersAreExplainedInWords) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // Values beyond the 64-bit range must still give the option's own limit; 4294967296 is one above
  // the largest --last. "1.5" and "1e3" would parse as doubles but are refused as not whole.
  const Case cases[] = {
      {{"--first", "0"}, "--first: must be at least 1"},
      {{"--first", "-5"}, "--first: must be at least 1"},
      {{"--first", "-99999999999999999999"}, "--first: must be at least 1"},
      {{"--last", "99999999999999999999"}, "--last: must be at most 4294967295"},
      {{"--last", "4294967296"}, "--last: must be at most 4294967295"},
      {{"--first", "two"}, "--first: must be a whole number, not \"two\""},
      {{"--last", "1.5"}, "--last: must be a whole number, not \"1.5\""},
      {{"--bitrate", "999"}, "--bitrate: must be between 1000 and 20000"},
      {{"--bitrate", "99999999999999999999"}, "--bitrate: must be between 1000 and 20000"},
      {{"--time-scale", "0"}, "--time-scale: must be between 1 and 100"},
      {{"--black", "-1"}, "--black: must be between 0 and 65535"},
      {{"--white", "65536"}, "--white: must be between 0 and 65535"},
      {{"--white", "1e3"}, "--white: must be a whole number, not \"1e3\""},
  };
  for (const Case& c : cases) {
    // Every case uses the same mp4 export, so only the appended option decides the refusal.
    std::vector<std::string> arguments = {"export", file_, "--format", "mp4", "-o", folder_.File("x.mp4")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Every case has exactly two option words, so indexes 0 and 1 are always there.
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    const ToolRunner::Output run = ToolRunner::Run(arguments, folder_.Path().string());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    // Only the first line of the error is compared; if there is no newline, find returns npos and
    // substr keeps the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message) << run.err;
  }
  // Numbers inside the limits pass the same checks.
  const ToolRunner::Output run = ToolRunner::Run(
      {"export", file_, "--format", "ser", "-o", folder_.File("x.ser"), "--first", "+1", "--last", "2"},
      folder_.Path().string());
  // A leading "+" is accepted, and frames 1 to 2 cover both main frames of the recording.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace

// What a user can give the tool by mistake or a damaged disk can hand it:
// a FIFO or a link loop for a recording, empty names, endless numbers, and
// a header that claims frames of gigabytes. Each gets a clear refusal at
// once, never a hang, a silent success or a huge allocation.

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFileBuilder.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::TempDir;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The first line of standard error.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override { SmallRecording::Write(SmallRecording::Description(), recording_); }

  ToolRunner::Output Tool(const std::vector<std::string>& arguments) {
    return ToolRunner::Run(arguments, folder_.Path().string());
  }

  // Every command that reads a recording, given `path` as the recording.
  std::vector<std::vector<std::string>> ReadingCommands(const std::string& path) {
    return {{"info", path},
            {"frame", path, "0"},
            {"recover", path, "--slow", "-o", folder_.File("out.adv")},
            {"export", path, "--format", "ser", "-o", folder_.File("out.ser")},
            {"photometry", path, "--star", "1,1", "-o", folder_.File("out.csv")}};
  }

  TempDir folder_;
  std::string recording_ = folder_.File("small.adv");
};

// A FIFO, a folder or a device is no recording; opening a FIFO would wait
// for a writer forever. A link loop and a name too long are not "missing".
TEST_F(HostileInputTest, RecordingThatIsNoRegularFileIsRefusedWithTheSystemsReason) {
  const std::string fifo = folder_.File("pipe.adv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::filesystem::create_symlink(folder_.File("loop-b.adv"), folder_.File("loop-a.adv"));
  std::filesystem::create_symlink(folder_.File("loop-a.adv"), folder_.File("loop-b.adv"));
  const std::string longName = folder_.File(std::string(300, 'n') + ".adv");

  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"FIFO", fifo, "\"" + fifo + "\": not a regular file"},
      {"folder", folder_.Path().string(), "\"" + folder_.Path().string() + "\": " + std::strerror(EISDIR)},
      {"device", "/dev/null", "\"/dev/null\": not a regular file"},
      {"link loop", folder_.File("loop-a.adv"), std::strerror(ELOOP)},
      {"name too long", longName, std::strerror(ENAMETOOLONG)},
      {"missing", folder_.File("missing.adv"), std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& arguments : ReadingCommands(c.path)) {
      SCOPED_TRACE(std::string(c.name) + ": " + arguments[0]);
      const ToolRunner::Output run = Tool(arguments);
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("FILE: "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("File does not exist"), std::string::npos) << run.err;
    }
  }
  // The name too long is echoed cut short.
  const ToolRunner::Output run = Tool({"info", longName});
  EXPECT_LT(FirstLine(run.err).size(), 300u) << run.err;
}

// An empty name for a file to write is a mistake, not a request to write
// nothing: before, `--pgm ""` succeeded without writing any image.
TEST_F(HostileInputTest, EmptyTargetNamesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"frame", recording_, "0", "--pgm", ""},
      {"recover", recording_, "--slow", "-o", ""},
      {"export", recording_, "--format", "ser", "-o", ""},
      {"photometry", recording_, "--star", "1,1", "-o", ""},
      {"demo", ""},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments[0]);
    const ToolRunner::Output run = Tool(arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("needs a file name, not an empty one"), std::string::npos) << run.err;
  }
}

// A refused number or text is echoed within bounds: the message stays one
// readable line whatever was typed.
TEST_F(HostileInputTest, RefusedInputIsEchoedWithinBounds) {
  const std::string digits(300, '7');
  const std::string letters(300, 'x');
  const std::string photometryOutput = folder_.File("curve.csv");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<std::string> photometry = {"photometry", recording_, "--star", "1,1", "-o", photometryOutput};
  auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const std::string cut = "\"" + letters.substr(0, 40) + "...\" (300 characters)";
  const Case cases[] = {
      {with(photometry, {"--first", "0"}), "--first: must be at least 1"},
      {with(photometry, {"--first", digits}), "--first: must be at most 4294967295"},
      {with(photometry, {"--last", "0"}), "--last: must be at least 1"},
      {with(photometry, {"--first", letters}), "--first: must be a whole number, not " + cut},
      {{"export", recording_, "--format", "ser", "-o", folder_.File("x.ser"), "--last", letters},
       "--last: must be a whole number, not " + cut},
      {{"frame", recording_, letters}, "tavrin: INDEX must be a whole number, not " + cut},
      {with(photometry, {"--star", letters}), "tavrin: --star must be X,Y (two numbers), not " + cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolRunner::Output run = Tool(c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FirstLine(run.err), c.message) << run.err;
  }
}

// While it lives, the tools started get an address space of `bytes`, so
// that a regression that sizes a buffer by a damaged header fails fast
// instead of paging for minutes. Left off under the sanitizers, which
// reserve far more address space than they use.
class ScopedAddressSpaceLimit {
 public:
  explicit ScopedAddressSpaceLimit(rlim_t bytes) {
    active_ = !kSanitized && ::getrlimit(RLIMIT_AS, &saved_) == 0;
    if (!active_) return;
    rlimit limit = saved_;
    limit.rlim_cur = saved_.rlim_max == RLIM_INFINITY ? bytes : std::min(bytes, saved_.rlim_max);
    active_ = ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
  ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;
  ~ScopedAddressSpaceLimit() {
    if (active_) ::setrlimit(RLIMIT_AS, &saved_);
  }

 private:
  rlimit saved_{};
  bool active_ = false;
};

// One corrupted height: 640 x 7,733,728 pixels are 19 GB as the export's
// frame buffer. Every command refuses such a size before it allocates, and
// says why.
TEST_F(HostileInputTest, FrameSizeNoFrameMayHaveIsRefusedAtOnceByEveryCommand) {
  libtavrinfile::AdvFileSpec description;
  description.width = 640;
  description.height = 7'733'728;
  for (int i = 0; i < 3; ++i) {
    description.frames.push_back(libtavrinfile::AdvFrameSpec::Exposed(
        500'000'000'000'000'000 + i * 40'000'000LL, 40'000'000,
        libtavrinfile::AdvFileBuilder::RawPayload16(std::vector<uint16_t>(640, 1000))));
  }
  const std::string huge = folder_.File("huge.adv");
  SmallRecording::Write(description, huge);
  const std::string problem = "frames of 640 x 7733728 pixels are larger than the 268435456 pixels a frame may have";

  const std::vector<std::vector<std::string>> cases = {
      {"export", huge, "--format", "adv", "-o", folder_.File("h.adv")},
      {"export", huge, "--format", "adv", "--compress", "-o", folder_.File("h.adv")},
      {"export", huge, "--format", "ser", "-o", folder_.File("h.ser")},
      {"export", huge, "--format", "fits", "-o", folder_.File("h-[FRAMENR].fit")},
      {"export", huge, "--format", "avi", "-o", folder_.File("h.avi")},
      {"export", huge, "--format", "mp4", "-o", folder_.File("h.mp4")},
      {"recover", huge, "--fast", "--compress", "-o", folder_.File("r.adv")},
      {"recover", huge, "--fast", "-o", folder_.File("r.adv")},
      {"photometry", huge, "--star", "1,1", "-o", folder_.File("h.csv")},
      {"frame", huge, "0"},
  };
  const ScopedAddressSpaceLimit limit(rlim_t{2} << 30);
  for (const std::vector<std::string>& arguments : cases) {
    std::string line;
    for (const std::string& argument : arguments) line += " " + argument;
    SCOPED_TRACE("tavrin" + line);
    const ToolRunner::Output run = Tool(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(problem), std::string::npos) << run.err;
  }
  for (const char* name : {"h.adv", "h.ser", "h-00001.fit", "h.avi", "h.mp4", "r.adv", "h.csv"}) {
    EXPECT_FALSE(std::filesystem::exists(folder_.File(name))) << name;
  }
}

}  // namespace

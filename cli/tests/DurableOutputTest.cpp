// Every file the tool writes replaces its target only when it is whole: a
// refused input, a failed write or a kill leaves an earlier file of that name
// byte for byte as it was, and never a partial file beside it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFileBuilder.h"
#include "DemoRecordingFixture.h"
#include "FileContents.h"
#include "PartialFiles.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using tavrintest::PartialFilesIn;
using tavrintest::ReadFileText;
using tavrintest::TempDir;

constexpr uint32_t kW = 64;
constexpr uint32_t kH = 48;
constexpr int kFrames = 6;
constexpr const char* kOldBytes = "an earlier file of this name, which must come through untouched\n";

std::vector<uint16_t> Pixels(int n) {
  std::vector<uint16_t> pixels(size_t{kW} * kH);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(1000 + (i * 7 + size_t(n) * 13) % 900);
  pixels[20 * kW + 30] = 30000;  // a star for the photometry
  return pixels;
}

// Lagarith16 frames; frame `damaged` (from 1, 0 for none) carries a payload
// that cannot be decoded.
AdvFileSpec Recording(int damaged) {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  for (int n = 0; n < kFrames; ++n) {
    description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                       AdvFileBuilder::Lagarith16Payload(Pixels(n), kW, kH)));
  }
  if (damaged > 0) description.frames[damaged - 1].payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};
  return description;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The tool as a child process of its own, for the cases that need more than
// ToolRunner: a file size limit (the disk that fills up) or a signal.
class RunningTool {
 public:
  RunningTool(const std::vector<std::string>& arguments, const std::string& scratch, rlim_t fileSizeLimit = 0) {
    std::vector<std::string> strings{TAVRIN_CLI_PATH};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    const std::string out = scratch + "/tool.out";
    const std::string err = scratch + "/tool.err";
    pid_ = ::fork();
    if (pid_ != 0) return;
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // The test's own dispositions must not decide how the tool dies.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (fileSizeLimit != 0) {
      // Past the limit a write fails with EFBIG, as on a full disk, instead
      // of ending the process.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  bool Started() const { return pid_ > 0; }

  // True once the child has ended; its wait status in `status`.
  bool Ended(bool block) {
    if (ended_) return true;
    const pid_t done = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
    ended_ = done == pid_;
    return ended_;
  }
  int Status() const { return status_; }
  void Kill(int signalNumber) const { ::kill(pid_, signalNumber); }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

struct Output {
  const char* name;
  // "SRC" stands for the recording, "OUT" for the target.
  std::vector<std::string> arguments;
  // The file whose earlier contents must survive; for a FITS series one file
  // of it.
  const char* target;
};

std::vector<std::string> Substituted(const std::vector<std::string>& arguments, const std::string& source,
                                     const TempDir& folder) {
  std::vector<std::string> result;
  for (const std::string& a : arguments) {
    if (a == "SRC") {
      result.push_back(source);
    } else if (a.starts_with("OUT")) {
      result.push_back(folder.File(a.substr(3)));
    } else {
      result.push_back(a);
    }
  }
  return result;
}

// Every single-file output of the tool, and the series.
const std::vector<Output>& Outputs() {
  static const std::vector<Output> outputs = {
      {"export adv", {"export", "SRC", "--format", "adv", "-o", "OUTt.adv"}, "t.adv"},
      {"export adv compressed", {"export", "SRC", "--format", "adv", "--compress", "-o", "OUTt.adv"}, "t.adv"},
      {"export ser", {"export", "SRC", "--format", "ser", "-o", "OUTt.ser"}, "t.ser"},
      {"export avi", {"export", "SRC", "--format", "avi", "-o", "OUTt.avi"}, "t.avi"},
      {"export mp4", {"export", "SRC", "--format", "mp4", "-o", "OUTt.mp4"}, "t.mp4"},
      {"export fits", {"export", "SRC", "--format", "fits", "-o", "OUTf-[FRAMENR].fit"}, "f-00003.fit"},
      {"recover", {"recover", "SRC", "--fast", "-o", "OUTt.adv"}, "t.adv"},
      {"frame pgm", {"frame", "SRC", "2", "--pgm", "OUTt.pgm"}, "t.pgm"},
      {"photometry", {"photometry", "SRC", "--star", "30,20", "-o", "OUTt.csv"}, "t.csv"},
  };
  return outputs;
}

class DurableOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clean_ = folder_.File("clean.adv");
    damaged_ = folder_.File("damaged.adv");
    SmallRecording::Write(Recording(0), clean_);
    SmallRecording::Write(Recording(3), damaged_);
  }

  // A fresh target folder holding the earlier file.
  std::unique_ptr<TempDir> TargetFolder(const Output& output) const {
    auto folder = std::make_unique<TempDir>();
    WriteText(folder->File(output.target), kOldBytes);
    return folder;
  }

  static void ExpectOldTargetAndNoPartialFile(const TempDir& folder, const Output& output) {
    EXPECT_EQ(ReadFileText(folder.File(output.target)), kOldBytes);
    EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
  }

  TempDir folder_;
  std::string clean_;
  std::string damaged_;
};

// Inputs that are refused (a range past the end, a frame that does not
// exist, a star off the frame, a bit rate or time scale out of bounds, a
// file that is no recording) fail before anything is written.
TEST_F(DurableOutputTest, RefusedInputLeavesTheOldTarget) {
  std::vector<Output> refused;
  for (const Output& o : Outputs()) {
    Output r = o;
    if (r.arguments[0] == "export") r.arguments.insert(r.arguments.end(), {"--first", "5", "--last", "9"});
    if (r.arguments[0] == "frame") r.arguments[2] = "99";
    if (r.arguments[0] == "photometry") r.arguments[3] = "500,20";
    if (r.arguments[0] == "recover") r.arguments[1] = "NOT-ADV";
    refused.push_back(r);
  }
  refused.push_back(
      {"mp4 bit rate", {"export", "SRC", "--format", "mp4", "--bitrate", "500", "-o", "OUTt.mp4"}, "t.mp4"});
  refused.push_back(
      {"mp4 time scale", {"export", "SRC", "--format", "mp4", "--time-scale", "0", "-o", "OUTt.mp4"}, "t.mp4"});
  refused.push_back(
      {"avi levels",
       {"export", "SRC", "--format", "avi", "--black", "900", "--white", "800", "-o", "OUTt.avi"},
       "t.avi"});
  const std::string notAdv = folder_.File("not-an-adv.adv");
  WriteText(notAdv, "this is no recording");
  for (const Output& output : refused) {
    SCOPED_TRACE(output.name);
    const std::unique_ptr<TempDir> target = TargetFolder(output);
    std::vector<std::string> arguments = Substituted(output.arguments, clean_, *target);
    std::replace(arguments.begin(), arguments.end(), std::string("NOT-ADV"), notAdv);
    const ToolRunner::Output run = ToolRunner::Run(arguments, folder_.Path().string());
    EXPECT_NE(run.exitStatus, 0) << run.out;
    EXPECT_FALSE(run.err.empty());
    ExpectOldTargetAndNoPartialFile(*target, output);
  }
}

// A damaged frame fails every output that needs it (the export without
// --skip-damaged, the light curve, the frame itself); for the series the
// earlier files are complete and the damaged frame's earlier file stays.
TEST_F(DurableOutputTest, FailedWriteOfADamagedFrameLeavesTheOldTarget) {
  for (const Output& output : Outputs()) {
    if (output.arguments[0] == "recover") continue;  // leaves unreadable frames out
    SCOPED_TRACE(output.name);
    const std::unique_ptr<TempDir> target = TargetFolder(output);
    const ToolRunner::Output run =
        ToolRunner::Run(Substituted(output.arguments, damaged_, *target), folder_.Path().string());
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    ExpectOldTargetAndNoPartialFile(*target, output);
    if (output.arguments[0] == "export" && output.arguments[3] == "fits") {
      EXPECT_EQ(fs::file_size(target->File("f-00001.fit")), 2880u * 4);
      EXPECT_EQ(fs::file_size(target->File("f-00002.fit")), 2880u * 4);
    }
  }
}

// A disk that fills up (here: a file size limit, which fails writes past it
// with EFBIG) fails every output, the demo included, with the system's
// reason; the earlier file is neither deleted nor cut.
TEST_F(DurableOutputTest, AFullDiskLeavesTheOldTarget) {
  std::vector<Output> outputs = Outputs();
  outputs.push_back({"demo", {"demo", "OUTt.adv"}, "t.adv"});
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.name);
    const std::unique_ptr<TempDir> target = TargetFolder(output);
    // Room for the earlier file's size but not for any output.
    RunningTool tool(Substituted(output.arguments, clean_, *target), folder_.Path().string(), 512);
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(tool.Ended(true));
    ASSERT_TRUE(WIFEXITED(tool.Status()));
    EXPECT_EQ(WEXITSTATUS(tool.Status()), 1);
    const std::string err = ReadFileText(folder_.File("tool.err"));
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
    ExpectOldTargetAndNoPartialFile(*target, output);
  }
}

// "Can I write there?" fails with the target's path and the system's reason,
// and makes nothing.
TEST_F(DurableOutputTest, UnwritableTargetsAreNamedWithTheSystemsReason) {
  std::vector<Output> outputs = Outputs();
  outputs.push_back({"demo", {"demo", "OUTt.adv"}, "t.adv"});
  for (const Output& output : outputs) {
    for (const auto& [where, reason] : {std::pair{"missing/", ENOENT}, std::pair{"folder/", EISDIR}}) {
      SCOPED_TRACE(std::string(output.name) + " " + where);
      TempDir target;
      fs::create_directory(target.File("folder"));
      std::vector<std::string> arguments;
      std::string path;
      for (const std::string& a : Substituted(output.arguments, clean_, target)) {
        if (!a.starts_with(target.Path().string())) {
          arguments.push_back(a);
          continue;
        }
        // "folder/" names the folder itself as the target.
        path = std::string(where) == "folder/" ? target.File("folder")
                                               : target.File(where + fs::path(a).filename().string());
        arguments.push_back(path);
      }
      if (output.arguments[0] == "export" && output.arguments[3] == "fits" && reason == EISDIR) continue;
      const ToolRunner::Output run = ToolRunner::Run(arguments, folder_.Path().string());
      EXPECT_EQ(run.exitStatus, 1) << run.out;
      EXPECT_NE(run.err.find(std::strerror(reason)), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(target.Path().string()), std::string::npos) << run.err;
      EXPECT_TRUE(fs::is_directory(target.File("folder")));
      EXPECT_TRUE(fs::is_empty(target.File("folder")));
      EXPECT_FALSE(fs::exists(target.File("missing")));
      EXPECT_EQ(PartialFilesIn(target.Path()), std::vector<std::string>{});
    }
  }
}

// The runs below read the demo recording (200 frames of 640 x 480), long
// enough to be killed while the target's partial file exists.
class DurableOutputDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DemoRecordingFixture::Get().run().exitStatus, 0) << DemoRecordingFixture::Get().run().err;
    demo_ = DemoRecordingFixture::Get().path();
  }

  std::string demo_;
  TempDir scratch_;
};

// Killed by SIGTERM, SIGINT or SIGHUP while it writes (as soon as its
// partial file appears), the tool removes that file and dies by the signal;
// the earlier target is untouched.
TEST_F(DurableOutputDemoTest, AKilledRunLeavesTheOldTarget) {
  struct Case {
    Output output;
    int signalNumber;
  };
  const std::vector<Case> cases = {
      {{"export adv compressed",
        {"export", "SRC", "--format", "adv", "--compress", "--threads", "1", "-o", "OUTt.adv"},
        "t.adv"},
       SIGINT},
      {{"export ser", {"export", "SRC", "--format", "ser", "--threads", "1", "-o", "OUTt.ser"}, "t.ser"}, SIGTERM},
      {{"export avi", {"export", "SRC", "--format", "avi", "--threads", "1", "-o", "OUTt.avi"}, "t.avi"}, SIGHUP},
      {{"export mp4", {"export", "SRC", "--format", "mp4", "--threads", "1", "-o", "OUTt.mp4"}, "t.mp4"}, SIGTERM},
      {{"export fits",
        {"export", "SRC", "--format", "fits", "--threads", "1", "-o", "OUTf-[FRAMENR].fit"},
        "f-00200.fit"},
       SIGINT},
      {{"recover", {"recover", "SRC", "--slow", "-o", "OUTt.adv"}, "t.adv"}, SIGHUP},
      {{"photometry", {"photometry", "SRC", "--star", "320,240", "-o", "OUTt.csv"}, "t.csv"}, SIGTERM},
      {{"demo", {"demo", "OUTt.adv"}, "t.adv"}, SIGINT},
      {{"demo", {"demo", "OUTt.adv"}, "t.adv"}, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output.name) + " " + strsignal(c.signalNumber));
    TempDir target;
    WriteText(target.File(c.output.target), kOldBytes);
    RunningTool tool(Substituted(c.output.arguments, demo_, target), scratch_.Path().string());
    ASSERT_TRUE(tool.Started());
    // Waits for the partial file, not for a time: the kill must come while
    // the target is being written.
    bool seen = false;
    while (!(seen = !PartialFilesIn(target.Path()).empty()) && !tool.Ended(false)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(seen) << "the run ended before its partial file was seen: " << ReadFileText(scratch_.File("tool.err"));
    tool.Kill(c.signalNumber);
    ASSERT_TRUE(tool.Ended(true));
    ASSERT_TRUE(WIFSIGNALED(tool.Status())) << "exit status " << WEXITSTATUS(tool.Status());
    EXPECT_EQ(WTERMSIG(tool.Status()), c.signalNumber);
    EXPECT_EQ(ReadFileText(target.File(c.output.target)), kOldBytes);
    EXPECT_EQ(PartialFilesIn(target.Path()), std::vector<std::string>{});
  }
}

// Two exports to one target at once both succeed, and the target is one of
// the two files whole, never a mix.
TEST_F(DurableOutputDemoTest, TwoExportsToOneTargetEndWithOneWholeFile) {
  TempDir target;
  const std::string shared = target.File("shared.ser");
  WriteText(shared, kOldBytes);
  const std::vector<std::string> ranges[] = {{"--last", "120"}, {"--last", "60"}};
  std::vector<std::string> references;
  for (const auto& range : ranges) {
    const std::string reference = scratch_.File("reference" + range[1] + ".ser");
    std::vector<std::string> arguments = {"export", demo_, "--format", "ser", "-o", reference};
    arguments.insert(arguments.end(), range.begin(), range.end());
    ASSERT_EQ(ToolRunner::Run(arguments, scratch_.Path().string()).exitStatus, 0);
    references.push_back(ReadFileText(reference));
  }
  TempDir scratchA;
  TempDir scratchB;
  std::vector<std::string> a = {"export", demo_, "--format", "ser", "-o", shared, "--last", "120"};
  std::vector<std::string> b = {"export", demo_, "--format", "ser", "-o", shared, "--last", "60"};
  RunningTool first(a, scratchA.Path().string());
  RunningTool second(b, scratchB.Path().string());
  ASSERT_TRUE(first.Ended(true));
  ASSERT_TRUE(second.Ended(true));
  for (const RunningTool* tool : {&first, &second}) {
    ASSERT_TRUE(WIFEXITED(tool->Status()));
    EXPECT_EQ(WEXITSTATUS(tool->Status()), 0);
  }
  const std::string result = ReadFileText(shared);
  EXPECT_TRUE(result == references[0] || result == references[1]) << result.size() << " bytes";
  EXPECT_EQ(PartialFilesIn(target.Path()), std::vector<std::string>{});
}

}  // namespace

/*
 * Runs the tool's "frame" command against small recordings written per test and checks its JSON,
 * its PGM output and its exit status. The fixture rewrites the recording from a spec, so a test
 * can change the spec, call Write, then call Frame. Success must give every field in a fixed key
 * order. Failures must give only "result" and "index", with exit 1 for a refused frame or write
 * and exit 2 for an index that is not a number. A PGM write that fails or would overwrite the
 * source recording must leave no file behind.
 */
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvResult.h"
#include "DemoRecordingFixture.h"
#include "FileContents.h"
#include "JsonKeys.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::KeysOf;
using tavrintest::ReadFileText;
using tavrintest::TempDir;
using libtavrinfile::AdvFileSpec;
using nlohmann::ordered_json;

namespace {

class FrameCommandTest : public ::testing::Test {
 protected:
  // Every test starts from the unmodified recording; tests that need a changed one call Write
  // again, which replaces the same file at path_.
  void SetUp() override { Write(SmallRecording::Description()); }
  void Write(const AdvFileSpec& description) { image_ = SmallRecording::Write(description, path_); }
  // The command and recording path are prepended, so callers pass only the index and options. The
  // temporary folder is the working directory, so relative names resolve inside it.
  ToolRunner::Output Frame(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"frame", path_});
    return ToolRunner::Run(arguments, folder_.Path().string());
  }

  TempDir folder_;
  // folder_ is declared first, so it is constructed before this initializer asks it for a file
  // name.
  std::string path_ = folder_.File("small.adv");
  libtavrinfile::AdvFileImage image_;
};

// ordered_json keeps insertion order, so each entry prints its keys as tag, name, type, text, the
// order the contract requires.
ordered_json StatusEntry(int tag, const char* name, int type, const char* text) {
  return ordered_json::object({{"tag", tag}, {"name", name}, {"type", type}, {"text", text}});
}

TEST_F(FrameCommandTest, PrintsTheFrameInContractOrder) {
  const ToolRunner::Output run = Frame({"0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded()) << run.out;

  ordered_json expected = ordered_json::object();
  expected["result"] = ordered_json::object({{"code", 0}, {"message", "Success"}});
  expected["index"] = 0;
  // The mid time is the start plus 20,000,000, half of the 40,000,000 exposure set below. Its text
  // form is 20 ms later than the start's.
  expected["stream_id"] = 3;
  expected["start_timestamp"] = SmallRecording::kFirstStart;
  expected["start_utc"] = "2026-03-14T21:37:05.120Z";
  expected["second_timestamp"] = -77;
  expected["mid_timestamp"] = SmallRecording::kFirstStart + 20000000;
  expected["mid_utc"] = "2026-03-14T21:37:05.140Z";
  expected["exposure"] = 40000000;
  expected["layout_number"] = 1;
  expected["frame_byte"] = 9;
  expected["frame_value"] = 0xDEADBEEFu;
  expected["data_length"] = 2 + 8 * 2;
  // Stored order, each value in its type's text form.
  expected["status"] = ordered_json::array({StatusEntry(5, "Msg", 5, "Caf\u00E9"),
                                            StatusEntry(0, "Gain", 4, "0.500000"),
                                            StatusEntry(6, "Weird", 7, "???"),
                                            StatusEntry(1, "Temp", 1, "-1"),
                                            StatusEntry(2, "Id", 3, "1099511627776"),
                                            StatusEntry(3, "Mode", 0, "-128"),
                                            StatusEntry(4, "Offset", 2, "-42")});
  expected["pixels_sha256"] = SmallRecording::Sha256OfPixels(SmallRecording::Frame0Pixels());
  // Comparing the dumped text rather than the values makes any difference in key order or number
  // formatting fail too.
  EXPECT_EQ(doc.dump(), expected.dump());
}

TEST_F(FrameCommandTest, HashesTheDecodedImageOfACompressedFrame) {
  const ToolRunner::Output run = Frame({"1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded()) << run.out;
  EXPECT_EQ(doc["layout_number"], 2);
  EXPECT_EQ(doc["pixels_sha256"], SmallRecording::Sha256OfPixels(SmallRecording::Frame1Pixels()));
  // Frame 1 carries only two status values, so the list holds exactly those, still in stored
  // order.
  EXPECT_EQ(doc["status"], ordered_json::array({StatusEntry(2, "Id", 3, "5"), StatusEntry(5, "Msg", 5, "")}));
}

TEST_F(FrameCommandTest, WritesA16BitBigEndianPgm) {
  const std::string pgm = folder_.File("frame.pgm");
  const ToolRunner::Output run = Frame({"0", "--pgm", pgm});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  // P5 header: width 4, height 3, maximum 65535, so each of the 12 samples takes two bytes.
  std::string expected = "P5\n4 3\n65535\n";
  for (uint16_t pixel : SmallRecording::Frame0Pixels()) {
    // High byte first: a pixel 0x1234 must appear as 0x12 then 0x34.
    expected.push_back(static_cast<char>(pixel >> 8));
    expected.push_back(static_cast<char>(pixel & 0xFF));
  }
  EXPECT_EQ(ReadFileText(pgm), expected);
}

// Readable times beside the raw ones, to the millisecond (truncated, as a
// clock shows it), for every instant the format can carry: before 2010 and
// past 2058 too.
TEST_F(FrameCommandTest, TimestampsAreAlsoGivenAsUtcText) {
  struct Case {
    int64_t timestamp;
    ordered_json utc;
  };
  // 999,999 ns still shows .000 and 1,999,999,999 shows .999, so sub-millisecond parts are
  // dropped, not rounded. -1 shows the last millisecond before the epoch, so negative values count
  // backward rather than truncating toward zero. 730 days land exactly on a year start. 789 days
  // plus 86,399 s land on the last second of a leap day. The INT64 extremes must format without
  // overflow.
  const Case cases[] = {
      {0, "2010-01-01T00:00:00.000Z"},
      {999'999, "2010-01-01T00:00:00.000Z"},
      {1'999'999'999, "2010-01-01T00:00:01.999Z"},
      {730 * 86400LL * 1'000'000'000, "2012-01-01T00:00:00.000Z"},
      {(789 * 86400LL + 86399) * 1'000'000'000, "2012-02-29T23:59:59.000Z"},
      {1'546'297'199'999'999'999, "2058-12-31T22:59:59.999Z"},
      {1'546'297'200'000'000'000, "2058-12-31T23:00:00.000Z"},
      {4'354'819'199'999'999'999, "2147-12-31T23:59:59.999Z"},
      {-1, "2009-12-31T23:59:59.999Z"},
      {INT64_MIN, "1717-09-22T00:12:43.145Z"},
      {INT64_MAX, "2302-04-12T23:47:16.854Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    AdvFileSpec description = SmallRecording::Description();
    // Start and mid get the same value, so both text fields must match the same expected string.
    description.frames[0].startTimestamp = c.timestamp;
    description.frames[0].midTimestamp = c.timestamp;
    Write(description);
    const ToolRunner::Output run = Frame({"0"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const ordered_json doc = run.Json();
    EXPECT_EQ(doc["start_timestamp"], c.timestamp);
    EXPECT_EQ(doc["start_utc"], c.utc);
    EXPECT_EQ(doc["mid_timestamp"], c.timestamp);
    EXPECT_EQ(doc["mid_utc"], c.utc);
  }
}

// Writing the image must never destroy the recording it comes from, whatever
// name leads to it.
TEST_F(FrameCommandTest, PgmThatIsTheRecordingItselfIsRefused) {
  // Saved so that each refused attempt can be checked to leave the recording's bytes unchanged.
  const std::string before = ReadFileText(path_);
  // A symlink, a hard link and a "./" spelling all reach the same file under different names. The
  // check therefore has to compare file identity, not the text of the path.
  std::filesystem::create_symlink(path_, folder_.File("symlink.adv"));
  std::filesystem::create_hard_link(path_, folder_.File("hardlink.adv"));
  for (const std::string& target : {path_, folder_.File("symlink.adv"), folder_.File("hardlink.adv"),
                                    folder_.File("./small.adv")}) {
    SCOPED_TRACE(target);
    const ToolRunner::Output run = Frame({"0", "--pgm", target});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("is the source file itself"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileText(path_), before);
  }
}

// A PGM that cannot be written fails the command: the JSON says so instead of
// "Success", standard error gives the system's reason, nothing is left.
TEST_F(FrameCommandTest, UnwritablePgmFailsWithTheSystemsReason) {
  // A folder named like the output makes opening it for writing fail with "Is a directory".
  std::filesystem::create_directory(folder_.File("folder.pgm"));
  struct Case {
    std::string target;
    std::string reason;
  };
  std::vector<Case> cases = {{folder_.File("missing-folder/frame.pgm"), "No such file or directory"},
                             {folder_.File("folder.pgm"), "Is a directory"}};
  // Where /dev/full exists, opening succeeds and the write itself fails, which covers a failure
  // after the file is open.
  if (std::filesystem::exists("/dev/full")) cases.push_back({"/dev/full", "No space left on device"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const ToolRunner::Output run = Frame({"0", "--pgm", c.target});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("cannot write " + c.target + ": " + c.reason), std::string::npos) << run.err;
    const ordered_json doc = run.Json();
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    EXPECT_EQ(doc["result"], ordered_json::object({{"code", 13}, {"message", "Write error"}}));
    // On a write error the frame fields are dropped, as for any failed frame.
    EXPECT_EQ(KeysOf(doc), (std::vector<std::string>{"result", "index"}));
  }
  // The missing parent folder must not be created, and the existing folder must stay empty.
  EXPECT_FALSE(std::filesystem::exists(folder_.File("missing-folder")));
  EXPECT_TRUE(std::filesystem::is_empty(folder_.File("folder.pgm")));
}

// Lowers the file-size limit for itself and the tools it starts, which then
// see a failed write (EFBIG) where a full disk would stop them.
class FileSizeLimit {
 public:
  // The lowered soft limit also applies to this test process while the object lives, and children
  // inherit it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // A signal set to SIG_IGN stays ignored across exec. The child's over-limit write therefore
    // returns EFBIG instead of killing it.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // inherited: the tool gets the error, not the signal
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores the limit and the handler, so later code in this process and later tools run
  // unrestricted.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // Copying is disabled so that the saved limit and handler are restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(FrameCommandTest, PgmCutShortByAFailedWriteIsRemoved) {
  // The demo's 640 x 480 frame makes a 600 KiB image, far beyond the limit.
  const std::string demo = DemoRecordingFixture::Get().path();
  // The demo recording must have been produced, or the checks below would test a missing file.
  ASSERT_EQ(DemoRecordingFixture::Get().run().exitStatus, 0) << DemoRecordingFixture::Get().run().err;
  const std::string pgm = folder_.File("cut.pgm");
  ToolRunner::Output run;
  {
    const FileSizeLimit limit(64 * 1024);
    run = ToolRunner::Run({"frame", demo, "0", "--pgm", pgm}, folder_.Path().string());
  }
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(run.Json()["result"]["code"], 13);
  // The partial file that the failed write left is expected to be deleted.
  EXPECT_FALSE(std::filesystem::exists(pgm));

  // Without the limit the same command writes the whole image.
  const ToolRunner::Output full = ToolRunner::Run({"frame", demo, "0", "--pgm", pgm}, folder_.Path().string());
  ASSERT_EQ(full.exitStatus, 0) << full.err;
  // The header "P5\n640 480\n65535\n" is 17 bytes and the samples 640 × 480 × 2 = 614,400, so
  // 614,417 bytes in all.
  EXPECT_EQ(std::filesystem::file_size(pgm), std::string("P5\n640 480\n65535\n").size() + 640 * 480 * 2);
}

// Indexes outside the main index, as numbers; the reader's code and exit 1.
TEST_F(FrameCommandTest, IndexOutsideTheMainIndexIsRejected) {
  // Each text is paired with the value the JSON must echo. "+7" shows a leading plus is accepted,
  // and 2147483648 exceeds 32 bits. The last entry is the most negative 64-bit value.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"2", 2}, {"-1", -1}, {"+7", 7}, {"2147483648", 2147483648}, {"-9223372036854775808", INT64_MIN}};
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    // "--" ends option parsing, so "-1" and the minus-led number reach the command as the index
    // rather than as options.
    const ToolRunner::Output run = Frame({"--", text});
    EXPECT_EQ(run.exitStatus, 1);
    const ordered_json doc = run.Json();
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    EXPECT_NE(doc["result"]["code"], 0);
    EXPECT_EQ(doc["result"]["message"], AdvResult(doc["result"]["code"].get<int>()).Message());
    EXPECT_EQ(doc["index"], value);
    EXPECT_EQ(KeysOf(doc), (std::vector<std::string>{"result", "index"}));
    // The message says how INDEX counts and which indexes there are.
    EXPECT_NE(run.err.find("(INDEX counts from 0; this recording has frames 0 to 1)"), std::string::npos) << run.err;
  }
}

// The stream claims 50 frames, but the index table still lists only two, and the table decides
// which indexes exist.
TEST_F(FrameCommandTest, IndexBeyondTheIndexListIsRejectedEvenWhenTheFrameCountAllowsIt) {
  AdvFileSpec description = SmallRecording::Description();
  description.streams[0].frameCount = 50;
  Write(description);
  const ToolRunner::Output run = Frame({"10"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.Json()["result"]["code"], 0);
}

TEST_F(FrameCommandTest, IndexThatIsNotANumberIsAUsageError) {
  // Leading spaces, signs combined with other signs, fractions and hex are all refused. The exit
  // code is 2, apart from the 1 used for numbers that are out of range.
  for (const std::string text : {"abc", "1x", "", "1.5", "+-1", " 1", "0x10", "--1"}) {
    SCOPED_TRACE("index \"" + text + "\"");
    const ToolRunner::Output run = Frame({"--", text});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// name labels the case, damage edits the default spec, index is the command's argument, and code
// is the result code the JSON must carry.
struct RejectedFrameCase {
  const char* name;
  std::function<void(AdvFileSpec&)> damage;
  const char* index;
  int code;
};

// Lets googletest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const RejectedFrameCase& c, std::ostream* os) { *os << c.name; }

// Inherits the fixture, so SetUp writes the default recording first and each case then overwrites
// it with its damaged spec.
class RejectedFrameTest : public FrameCommandTest, public ::testing::WithParamInterface<RejectedFrameCase> {};

TEST_P(RejectedFrameTest, PrintsOnlyTheResultAndTheIndex) {
  const RejectedFrameCase& c = GetParam();
  AdvFileSpec description = SmallRecording::Description();
  c.damage(description);
  Write(description);
  const ToolRunner::Output run = Frame({c.index});
  EXPECT_EQ(run.exitStatus, 1);
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded()) << run.out;
  EXPECT_EQ(doc["result"]["code"], c.code);
  EXPECT_EQ(KeysOf(doc), (std::vector<std::string>{"result", "index"}));
}

// The last argument names each generated test after the case's name, so names must stay unique and
// valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Frame, RejectedFrameTest,
    ::testing::Values(
        RejectedFrameCase{"FrameMagic", [](AdvFileSpec& s) { s.frames[1].magic = 0x12345678; }, "1", 1},
        RejectedFrameCase{"StatusTagIndex",
                          [](AdvFileSpec& s) {
                            // Appends one more status value to frame 0, for which code 9 is
                            // expected.
                            s.frames[0].status.push_back(libtavrinfile::AdvStatusValueSpec::Integer(7, 0, 1));
                          },
                          "0", 9},
        RejectedFrameCase{"QuickLzLayout", [](AdvFileSpec& s) { s.frames[0].layoutNumber = 3; }, "0", 12},
        // The header's own rejection is the frame's result.
        RejectedFrameCase{"NoIndexTable", [](AdvFileSpec& s) { s.writeIndex = false; }, "0", 10},
        RejectedFrameCase{"BadFileMagic", [](AdvFileSpec& s) { s.magic = 0; }, "0", 1},
        // Hostile claims are refused before anything is allocated for them.
        RejectedFrameCase{"HundredThousandSquaredFrame",
                          [](AdvFileSpec& s) {
                            // 100,000 × 100,000 claims 10^10 pixels for each frame.
                            s.width = 100000;
                            s.height = 100000;
                          },
                          "1", 11},
        // An index that cannot fit in the file reads as missing.
        RejectedFrameCase{"FourBillionIndexEntries", [](AdvFileSpec& s) { s.mainIndexCount = 4'000'000'000u; },
                          "0", 10}),
    [](const ::testing::TestParamInfo<RejectedFrameCase>& info) { return std::string(info.param.name); });

}  // namespace

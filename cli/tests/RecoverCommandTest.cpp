/*
 * Runs the tool's `recover` command, and the --recover option of `info` and `frame`, on ADV
 * recordings whose index table is missing, damaged or cut off. EqualFrames describes a recording
 * as an AdvFileSpec. SmallRecording::Write turns it into a file, or AdvFileBuilder::Build turns it
 * into a byte image that a case damages before writing it. Each test works in the fixture's
 * TempDir, reads from broken_ and writes to fixed_, then checks the JSON on standard output, the
 * traces on standard error and the exit status, often by comparing `frame` or `info` output
 * against a reference.
 */
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "ByteFields.h"
#include "DemoRecordingFixture.h"
#include "FileAccess.h"
#include "FileContents.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::LittleEndianAt;
using tavrintest::ReadFileText;
using tavrintest::TempDir;
namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

// Frames are 8 x 5, that is 40 pixels.
constexpr uint32_t kW = 8;
constexpr uint32_t kH = 5;

// Raw 16-bit frames of equal size, so that both scan methods find them all.
AdvFileSpec EqualFrames(int count, bool withIndex) {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  description.writeIndex = withIndex;
  description.statusTags = {{"Gain", 4}};
  description.systemMetadata = {{"AUTHOR", "Tester"}};
  for (int i = 0; i < count; ++i) {
    std::vector<uint16_t> pixels(kW * kH);
    // Pixel values differ per pixel and per frame; for example frame 2, pixel 3 is 1000 + 111 +
    // 202 = 1313. The largest, frame 5, pixel 39, is 2948.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint16_t>(1000 + 37 * k + 101 * i);
    AdvFrameSpec frame;
    // Starts are 40'000'000 apart, and each mid timestamp lies halfway through the exposure.
    frame.startTimestamp = 500'000'000'000'000'000 + i * 40'000'000LL;
    frame.midTimestamp = frame.startTimestamp + 20'000'000;
    frame.exposure = 40'000'000;
    frame.payload = AdvFileBuilder::RawPayload16(pixels);
    // One real status value per frame on tag 0: 0, 0.25, 0.5, and so on.
    frame.status = {libtavrinfile::AdvStatusValueSpec::Real(0, 0.25f * i)};
    description.frames.push_back(frame);
  }
  return description;
}

// Gives each test its own temporary folder and runs the tool with that folder as working
// directory.
class RecoverCommandTest : public ::testing::Test {
 protected:
  ToolRunner::Output Tool(const std::vector<std::string>& arguments) {
    return ToolRunner::Run(arguments, folder_.Path().string());
  }
  TempDir folder_;
  // Initialised from folder_, so these members must stay declared after it.
  std::string broken_ = folder_.File("broken.adv");
  std::string fixed_ = folder_.File("fixed.adv");
};

TEST_F(RecoverCommandTest, RepairedFileHasEveryFrameWithItsPixels) {
  // Same frames with and without an index; the copy with an index is what each repaired frame must
  // match.
  SmallRecording::Write(EqualFrames(6, false), broken_);
  SmallRecording::Write(EqualFrames(6, true), folder_.File("reference.adv"));
  // Four runs: each scan method, with and without --compress, all writing to the same fixed_.
  for (const char* method : {"--fast", "--slow"}) {
    for (bool compress : {false, true}) {
      SCOPED_TRACE(std::string(method) + (compress ? " --compress" : ""));
      std::vector<std::string> arguments = {"recover", broken_, method, "-o", fixed_};
      if (compress) arguments.push_back("--compress");
      const ToolRunner::Output run = Tool(arguments);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      // Compares the dumped text, so the key order and the output path must match exactly.
      EXPECT_EQ(run.Json().dump(), R"({"frames_found":6,"frames_written":6,"output":")" + fixed_ + R"("})");
      // The traces go to standard error; standard output holds only the JSON.
      EXPECT_NE(run.err.find("index table missing; trying to recover...\n"), std::string::npos);

      for (int i = 0; i < 6; ++i) {
        const ToolRunner::Output repaired = Tool({"frame", fixed_, std::to_string(i)});
        const ToolRunner::Output reference = Tool({"frame", folder_.File("reference.adv"), std::to_string(i)});
        ASSERT_EQ(repaired.exitStatus, 0) << repaired.err;
        nlohmann::ordered_json a = repaired.Json();
        nlohmann::ordered_json b = reference.Json();
        a.erase("data_length");  // compressed payloads are shorter
        b.erase("data_length");
        // Every key other than data_length must be equal, pixel digest and times included.
        EXPECT_EQ(a, b);
      }
    }
  }
}

TEST_F(RecoverCommandTest, InfoAndFrameRebuildTheIndexWhenAsked) {
  SmallRecording::Write(EqualFrames(3, false), broken_);
  const ToolRunner::Output without = Tool({"info", broken_});
  // Without --recover, a file with no index is refused and gets no main_index.
  EXPECT_EQ(without.exitStatus, 1);
  EXPECT_FALSE(without.Json().contains("main_index"));

  const ToolRunner::Output info = Tool({"info", broken_, "--recover", "slow"});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  const nlohmann::ordered_json json = info.Json();
  EXPECT_EQ(json["result"]["code"], 0);
  EXPECT_EQ(json["main"]["frame_count"], 3);
  ASSERT_EQ(json["main_index"].size(), 3u);
  // Frame 1 starts 40'000'000 after frame 0, and the index records that gap as 400000, a hundredth
  // of it.
  EXPECT_EQ(json["main_index"][1]["elapsed"], 400000);

  const ToolRunner::Output frame = Tool({"frame", broken_, "2", "--recover", "fast"});
  ASSERT_EQ(frame.exitStatus, 0) << frame.err;
  EXPECT_EQ(frame.Json()["start_timestamp"], 500'000'000'000'000'000 + 2 * 40'000'000LL);
}

TEST_F(RecoverCommandTest, FileWithAnIndexIsCopiedAsRead) {
  SmallRecording::Write(EqualFrames(4, true), broken_);
  const ToolRunner::Output run = Tool({"recover", broken_, "--fast", "-o", fixed_});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.Json()["frames_found"], 4);
  // A readable index means no scan, so the recovery trace must not appear.
  EXPECT_EQ(run.err.find("trying to recover"), std::string::npos);
  const nlohmann::ordered_json source = Tool({"info", broken_}).Json();
  const nlohmann::ordered_json copy = Tool({"info", fixed_}).Json();
  EXPECT_EQ(copy["system_metadata"], source["system_metadata"]);
  EXPECT_EQ(copy["status_tags"], source["status_tags"]);
  ASSERT_EQ(copy["main_index"].size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(copy["main_index"][i]["elapsed"], source["main_index"][i]["elapsed"]);
    // Standard output of `frame` must match byte for byte, not just key by key.
    EXPECT_EQ(Tool({"frame", fixed_, std::to_string(i)}).out, Tool({"frame", broken_, std::to_string(i)}).out);
  }
}

TEST_F(RecoverCommandTest, SourceGivenAsTargetIsRefusedAndLeftIntact) {
  SmallRecording::Write(EqualFrames(3, false), broken_);
  const std::string before = ReadFileText(broken_);
  // A link to the source must be refused like the source itself.
  std::filesystem::create_symlink(broken_, folder_.File("link.adv"));
  for (const std::string& target : {broken_, folder_.File("link.adv")}) {
    const ToolRunner::Output run = Tool({"recover", broken_, "--slow", "-o", target});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("source file itself"), std::string::npos);
    EXPECT_EQ(ReadFileText(broken_), before);
  }
}

TEST_F(RecoverCommandTest, WriteFailuresExitWith1AndLeaveNoPartialFile) {
  SmallRecording::Write(EqualFrames(3, false), broken_);
  // Writes to /dev/full fail with "No space left on device"; the check is skipped on systems that
  // lack it.
  if (std::filesystem::exists("/dev/full")) {
    const ToolRunner::Output full = Tool({"recover", broken_, "--slow", "-o", "/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.Json()["result"]["code"], 13);
    EXPECT_EQ(full.Json()["result"]["message"], "Write error");
    EXPECT_NE(full.err.find("Write error (No space left on device)"), std::string::npos) << full.err;
  }
  // A target inside a directory that does not exist must fail with the system's reason.
  const ToolRunner::Output missing = Tool({"recover", broken_, "--slow", "-o", folder_.File("no/such/dir.adv")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("cannot write " + folder_.File("no/such/dir.adv") + ": No such file or directory"),
            std::string::npos)
      << missing.err;
}

TEST_F(RecoverCommandTest, RejectedSourceExitsWith1) {
  AdvFileSpec description = EqualFrames(2, true);
  // With an unknown magic the source is rejected before any output is opened, so fixed_ must not
  // exist.
  description.magic = 0x12345678;
  SmallRecording::Write(description, broken_);
  const ToolRunner::Output run = Tool({"recover", broken_, "--slow", "-o", fixed_});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.Json()["result"]["code"], 1);
  EXPECT_FALSE(std::filesystem::exists(fixed_));
}

// The header's index table offset (after magic, version and rsvd1).
constexpr size_t kIndexOffsetField = 9;

// Reads the eight-byte little-endian value stored at that offset in the header.
int64_t StoredIndexOffset(const std::string& bytes) { return LittleEndianAt<int64_t>(bytes, kIndexOffsetField); }

// Truncates first, so a longer file left by an earlier run cannot leave bytes behind.
void WriteContents(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Frames whose records are found but cannot be read (a layout number the
// file does not have) are treated as export treats them.
TEST_F(RecoverCommandTest, UnreadableFramesFailTheRepairUnlessSkipped) {
  // One set-up for the test: which frames get a layout number of 9, and what must follow.
  struct Case {
    const char* name;
    std::vector<int> damaged;  // counted from 0
    bool skip;
    int exitStatus;
    const char* json;  // with --skip-damaged; the frames left out counted from 1
  };
  const Case cases[] = {
      {"one of six", {2}, false, 1, nullptr},
      {"one of six, skipped", {2}, true, 0, R"({"frames_found":6,"frames_written":5,"frames_skipped":[3],"output":")"},
      {"first and last, skipped", {0, 5}, true, 0,
       R"({"frames_found":6,"frames_written":4,"frames_skipped":[1,6],"output":")"},
      {"every frame", {0, 1, 2, 3, 4, 5}, false, 1, nullptr},
      {"every frame, skipped", {0, 1, 2, 3, 4, 5}, true, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvFileSpec description = EqualFrames(6, false);
    // 9 is a layout number the file does not have, per the comment above the test.
    for (int i : c.damaged) description.frames[static_cast<size_t>(i)].layoutNumber = 9;
    SmallRecording::Write(description, broken_);
    // Removed first, so that the output of an earlier case cannot pass for this one.
    std::filesystem::remove(fixed_);
    std::vector<std::string> arguments = {"recover", broken_, "--fast", "-o", fixed_};
    if (c.skip) arguments.push_back("--skip-damaged");
    const ToolRunner::Output run = Tool(arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    if (c.exitStatus != 0) {
      // Nothing that would pass for the repaired recording is left behind,
      // and the reason is given.
      EXPECT_FALSE(std::filesystem::exists(fixed_));
      // Code 15 goes with the reason "Invalid frame layout number".
      EXPECT_EQ(run.Json()["result"]["code"], 15) << run.out;
      EXPECT_NE(run.err.find("Invalid frame layout number"), std::string::npos) << run.err;
      // With --skip-damaged the run fails only when no frame is left. Without it, the first
      // damaged frame is named, counted from 1; for example {2} gives "cannot read frame 3".
      const std::string expected = c.skip ? "no frame of " + broken_ + " could be read"
                                          : "cannot read frame " + std::to_string(c.damaged[0] + 1) + " of " + broken_;
      EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(run.Json().dump(), std::string(c.json) + fixed_ + R"("})");
    for (int i : c.damaged) {
      EXPECT_NE(run.err.find("left out: Cannot read frame " + std::to_string(i + 1) + ": Invalid frame layout number"),
                std::string::npos)
          << run.err;
    }
    // The frames that could be read are all there, in order.
    const nlohmann::ordered_json info = Tool({"info", fixed_}).Json();
    // For example, damaging {0, 5} leaves 4 frames.
    const int written = 6 - static_cast<int>(c.damaged.size());
    EXPECT_EQ(info["main"]["frame_count"], written);
    int copied = 0;
    for (int i = 0; i < 6; ++i) {
      if (std::find(c.damaged.begin(), c.damaged.end(), i) != c.damaged.end()) continue;
      // `copied` counts positions in the repaired file; with {2} damaged, position 2 holds source
      // frame 3, whose start is checked below.
      const nlohmann::ordered_json frame = Tool({"frame", fixed_, std::to_string(copied++)}).Json();
      EXPECT_EQ(frame["start_timestamp"], 500'000'000'000'000'000 + i * 40'000'000LL) << i;
    }
  }
}

// A crash can leave the tail of a recording zeroed, index table and all; a
// table whose first byte is wrong is as unreadable. The frames before it are
// intact: the table reads as missing, and the repair finds every frame.
TEST_F(RecoverCommandTest, UnreadableIndexTableIsRebuiltLikeAMissingOne) {
  // Built once with an index; each case damages its own copy.
  const libtavrinfile::AdvFileImage full = AdvFileBuilder::Build(EqualFrames(6, true));
  struct Case {
    const char* name;
    void (*damage)(libtavrinfile::AdvFileImage& image);
  };
  const Case cases[] = {
      {"zeroed to the end",
       [](libtavrinfile::AdvFileImage& i) {
         // Zeroes everything from the index table to the end of the file.
         std::fill(i.bytes.begin() + i.indexTableOffset, i.bytes.end(), uint8_t{0});
       }},
      {"first byte wrong", [](libtavrinfile::AdvFileImage& i) { i.PatchUInt8(i.indexTableOffset, 0x7F); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    libtavrinfile::AdvFileImage image = full;
    c.damage(image);
    ASSERT_TRUE(image.WriteTo(broken_));

    const ToolRunner::Output plain = Tool({"info", broken_});
    EXPECT_EQ(plain.exitStatus, 1);
    // The plain `info` run must report the table as missing, not as a different error.
    EXPECT_EQ(plain.Json()["result"]["message"], "Index tables missing");
    for (const char* method : {"--fast", "--slow"}) {
      std::filesystem::remove(fixed_);
      const ToolRunner::Output run = Tool({"recover", broken_, method, "-o", fixed_});
      ASSERT_EQ(run.exitStatus, 0) << method << run.err;
      EXPECT_EQ(run.Json()["frames_written"], 6) << method;
      const ToolRunner::Output last = Tool({"frame", fixed_, "5"});
      ASSERT_EQ(last.exitStatus, 0) << last.err;
      // The last of the six frames must survive with its own start time.
      EXPECT_EQ(last.Json()["start_timestamp"], 500'000'000'000'000'000 + 5 * 40'000'000LL);
    }
  }
}

// The repaired file indexes each record with its own length, whatever the
// scan measured (up to the next magic, or to the end of the file for the
// last one): the records lie one after the other up to the index table.
TEST_F(RecoverCommandTest, RepairedIndexHoldsTheTrueRecordLengths) {
  SmallRecording::Write(EqualFrames(4, false), broken_);
  for (const char* compress : {"", "--compress"}) {
    SCOPED_TRACE(compress);
    std::filesystem::remove(fixed_);
    std::vector<std::string> arguments = {"recover", broken_, "--slow", "-o", fixed_};
    // An empty compress text means the flag is left out.
    if (*compress != '\0') arguments.push_back(compress);
    ASSERT_EQ(Tool(arguments).exitStatus, 0);
    const std::string bytes = ReadFileText(fixed_);
    const nlohmann::ordered_json index = Tool({"info", fixed_}).Json()["main_index"];
    ASSERT_EQ(index.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const int64_t offset = index[i]["offset"];
      // The last record ends where the header says the index table starts; each byte_count must
      // equal the distance to the next record.
      const int64_t end = i + 1 < 4 ? index[i + 1]["offset"].get<int64_t>() : StoredIndexOffset(bytes);
      EXPECT_EQ(index[i]["byte_count"], end - offset) << i;
    }
  }
}

// The demo's frames differ in size: compressed pixel data, and status values
// that only some frames carry. With its index removed, both scans must find
// all of its 200 frames, in the demo itself and in an uncompressed copy.
TEST_F(RecoverCommandTest, DemoWithoutItsIndexGivesEveryFrameWithBothScans) {
  const std::string demo = DemoRecordingFixture::Get().path();
  const std::string plain = folder_.File("plain.adv");
  // The fixture's own run must have succeeded before its file is used.
  ASSERT_EQ(DemoRecordingFixture::Get().run().exitStatus, 0) << DemoRecordingFixture::Get().run().err;
  // Without --compress the copy holds uncompressed frames, so the scans meet a second layout of
  // the same 200 frames.
  const ToolRunner::Output copied = Tool({"recover", demo, "--fast", "-o", plain});
  ASSERT_EQ(copied.exitStatus, 0) << copied.err;

  for (const std::string& source : {demo, plain}) {
    std::string bytes = ReadFileText(source);
    // The source must have an index, or zeroing its offset would test nothing.
    ASSERT_GT(StoredIndexOffset(bytes), 0);
    // Zeroing the eight-byte offset makes the file read as one without an index table.
    std::fill_n(bytes.begin() + kIndexOffsetField, 8, '\0');
    const std::string noIndex = folder_.File("noindex.adv");
    WriteContents(noIndex, bytes);
    // The intact source gives the offsets and elapsed times that the rebuilt index must match.
    const nlohmann::ordered_json reference = Tool({"info", source}).Json();
    for (const char* method : {"fast", "slow"}) {
      SCOPED_TRACE(source + " " + method);
      const ToolRunner::Output info = Tool({"info", noIndex, "--recover", method});
      ASSERT_EQ(info.exitStatus, 0) << info.err;
      const nlohmann::ordered_json json = info.Json();
      EXPECT_EQ(json["main"]["frame_count"], 200);
      ASSERT_EQ(json["main_index"].size(), 200u);
      for (size_t i = 0; i < 200; ++i) {
        // Offsets must match exactly, so the scan must find every record where the source index
        // places it.
        EXPECT_EQ(json["main_index"][i]["offset"], reference["main_index"][i]["offset"]) << i;
        EXPECT_EQ(json["main_index"][i]["elapsed"], reference["main_index"][i]["elapsed"]) << i;
      }
    }
  }
}

// One place to cut the six-frame recording, and how many whole frames must then remain.
struct CutPoint {
  const char* name;
  // Where the recording of six frames ends.
  int64_t (*length)(const libtavrinfile::AdvFileImage& image);
  int framesKept;
};

// A recording cut inside its index, or inside its last frame, reads as one
// without an index: the tool offers the rebuild and keeps the whole frames.
TEST_F(RecoverCommandTest, CutRecordingIsRecoveredByInfoAndRecover) {
  // Cutting at the table, or 30 bytes into it, keeps all 6 frames. Cutting 40 bytes into frame 5's
  // pixels, or 2 bytes before the table, which lands inside frame 5's status, keeps 5.
  const CutPoint cuts[] = {
      {"at the index table", [](const libtavrinfile::AdvFileImage& i) { return i.indexTableOffset; }, 6},
      {"inside the main entry list", [](const libtavrinfile::AdvFileImage& i) { return i.indexTableOffset + 30; }, 6},
      {"inside the last frame's pixels", [](const libtavrinfile::AdvFileImage& i) { return i.frameOffsets[5] + 40; },
       5},
      {"inside the last frame's status", [](const libtavrinfile::AdvFileImage& i) { return i.indexTableOffset - 2; },
       5},
  };
  const libtavrinfile::AdvFileImage full = AdvFileBuilder::Build(EqualFrames(6, true));
  for (const CutPoint& cut : cuts) {
    SCOPED_TRACE(cut.name);
    libtavrinfile::AdvFileImage image = full;
    image.Truncate(static_cast<size_t>(cut.length(full)));
    ASSERT_TRUE(image.WriteTo(broken_));

    const ToolRunner::Output plain = Tool({"info", broken_});
    EXPECT_EQ(plain.exitStatus, 1);
    // Code 10 goes with "Index tables missing", whatever the cut point.
    EXPECT_EQ(plain.Json()["result"]["code"], 10);
    EXPECT_EQ(plain.Json()["result"]["message"], "Index tables missing");
    for (const char* method : {"fast", "slow"}) {
      const ToolRunner::Output info = Tool({"info", broken_, "--recover", method});
      ASSERT_EQ(info.exitStatus, 0) << method << info.err;
      EXPECT_EQ(info.Json()["main"]["frame_count"], cut.framesKept) << method;
    }

    std::filesystem::remove(fixed_);
    const ToolRunner::Output run = Tool({"recover", broken_, "--fast", "-o", fixed_});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.Json()["frames_found"], cut.framesKept);
    // The cut frame is left out by the scan, not found and then failed on.
    EXPECT_EQ(run.err.find("unreadable"), std::string::npos) << run.err;
    // The cut-short trace must appear exactly in the cases that lose frame 5.
    EXPECT_EQ(run.err.find("is cut short; left out") != std::string::npos, cut.framesKept == 5) << run.err;
    const nlohmann::ordered_json repaired = Tool({"info", fixed_}).Json();
    EXPECT_EQ(repaired["result"]["code"], 0);
    EXPECT_EQ(repaired["main"]["frame_count"], cut.framesKept);
    const ToolRunner::Output last = Tool({"frame", fixed_, std::to_string(cut.framesKept - 1)});
    ASSERT_EQ(last.exitStatus, 0) << last.err;
    // The last frame kept must carry its own start time, for example frame 4 at 4 * 40'000'000
    // past the first.
    EXPECT_EQ(last.Json()["start_timestamp"], 500'000'000'000'000'000 + (cut.framesKept - 1) * 40'000'000LL);
  }
}

}  // namespace

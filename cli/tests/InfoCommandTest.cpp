/*
 * Tests the `info` command by writing a small recording from an AdvFileSpec into a temporary
 * folder, running the tool on it and parsing its JSON standard output. ExpectedHeader builds the
 * expected document minus the indexes, and each test adds or replaces the parts its case changes.
 * Parameterised cases damage one field of the spec, then check the result code, the keys printed
 * up to the failure and a few of their values. The truncation test cuts one built image at several
 * offsets and requires a JSON answer whose keys keep the order of kAllKeys.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFileBuilder.h"
#include "AdvResult.h"
#include "JsonKeys.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::KeysOf;
using tavrintest::TempDir;
using libtavrinfile::AdvFileSpec;
using nlohmann::ordered_json;

namespace {

// Full top-level key order of a successful run; tests compare KeysOf against it, and the
// truncation test treats it as the only allowed order.
const std::vector<std::string> kAllKeys = {"result",      "version",        "width",      "height",
                                           "bits_per_pixel", "main",        "calibration", "layouts",
                                           "image_tags",  "status_tags",    "system_metadata", "main_index",
                                           "calibration_index"};

// Keeps kAllKeys' order and drops each key in `left`, so AllKeysBut({"main_index",
// "calibration_index"}) gives the first eleven keys, result through system_metadata.
std::vector<std::string> AllKeysBut(const std::vector<std::string>& left) {
  std::vector<std::string> keys;
  for (const std::string& key : kAllKeys) {
    if (std::find(left.begin(), left.end(), key) == left.end()) keys.push_back(key);
  }
  return keys;
}

// Each test gets a fresh TempDir, and the tool runs with that folder as its working directory.
class InfoCommandTest : public ::testing::Test {
 protected:
  // Also stores the written image in image_, so image_ holds frame offsets only after this call.
  ToolRunner::Output Info(const AdvFileSpec& description) {
    image_ = SmallRecording::Write(description, folder_.File("file.adv"));
    return ToolRunner::Run({"info", folder_.File("file.adv")}, folder_.Path().string());
  }

  TempDir folder_;
  libtavrinfile::AdvFileImage image_;
};

// Everything but the indexes, as the small recording describes it; 8-bit
// text arrives as the code points of its bytes.
ordered_json ExpectedHeader() {
  ordered_json doc = ordered_json::object();
  doc["result"] = ordered_json::object({{"code", 0}, {"message", "Success"}});
  doc["version"] = 2;
  doc["width"] = 4;
  doc["height"] = 3;
  doc["bits_per_pixel"] = 12;
  doc["main"] = ordered_json::object({{"frame_count", 2}, {"value1", 10000000}, {"value2", 7}});
  doc["calibration"] = ordered_json::object({{"frame_count", 1}, {"value1", -5}, {"value2", 3}});
  ordered_json roi = ordered_json::object();
  roi["id"] = 1;
  roi["byte"] = 5;
  roi["data_bits"] = 16;
  roi["compression"] = "UNCOMPRESSED";
  // Each region repeats its ROI tags in the order top, left, width, height: region 1 has TOP 1,
  // LEFT 2, WIDTH 2, HEIGHT 2, giving [1, 2, 2, 2].
  roi["regions"] = ordered_json::array({ordered_json::array({0, 0, 2, 2}), ordered_json::array({1, 2, 2, 2})});
  roi["tags"] = ordered_json::array();
  // Tags are expected as [key, value] arrays in file order, not as an object, so order and any
  // repeats are compared too.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"ROI-COUNT", "2"},    {"ROI-TOP-0", "0"},   {"ROI-LEFT-0", "0"}, {"ROI-WIDTH-0", "2"},
           {"ROI-HEIGHT-0", "2"}, {"ROI-TOP-1", "1"},   {"ROI-LEFT-1", "2"}, {"ROI-WIDTH-1", "2"},
           {"ROI-HEIGHT-1", "2"}, {"CUSTOM", "x"}}) {
    roi["tags"].push_back(ordered_json::array({key, value}));
  }
  ordered_json lagarith = ordered_json::object();
  lagarith["id"] = 2;
  lagarith["byte"] = 0;
  lagarith["data_bits"] = 16;
  lagarith["compression"] = "LAGARITH16";
  lagarith["regions"] = ordered_json::array({ordered_json::array({0, 0, 4, 3})});
  lagarith["tags"] = ordered_json::array({ordered_json::array({"SECTION-DATA-COMPRESSION", "LAGARITH16"})});
  ordered_json quickLz = ordered_json::object();
  quickLz["id"] = 7;
  quickLz["byte"] = 1;
  quickLz["data_bits"] = 8;
  quickLz["compression"] = "QUICKLZ";
  quickLz["regions"] = ordered_json::array({ordered_json::array({0, 0, 4, 3})});
  quickLz["tags"] = ordered_json::array({ordered_json::array({"SECTION-DATA-COMPRESSION", "QUICKLZ"})});
  // Layouts are expected in this order, ids 1, 2 and 7.
  doc["layouts"] = ordered_json::array({roi, lagarith, quickLz});
  doc["image_tags"] = ordered_json::array({
      ordered_json::array({"IMAGE-BITPIX", "16"}),
      // Every entry as the file holds it, a repeated key with each value.
      ordered_json::array({"DUP", "first"}),
      ordered_json::array({"CAF\u00C9", "na\u00EFve \u0080\u00FF"}),
      ordered_json::array({"DUP", "second"}),
      ordered_json::array({"Q", "quote\" back\\ ctl\u0001"}),
  });
  // Status tags give each type as a plain number, including 7 for the tag named Weird.
  doc["status_tags"] = ordered_json::array();
  for (const auto& [name, type] : std::vector<std::pair<std::string, int>>{
           {"Gain", 4}, {"Temp", 1}, {"Id", 3}, {"Mode", 0}, {"Offset", 2}, {"Msg", 5}, {"Weird", 7}}) {
    doc["status_tags"].push_back(ordered_json::object({{"name", name}, {"type", type}}));
  }
  // The repeated AUTHOR key stays in place, with both values.
  doc["system_metadata"] = ordered_json::array({ordered_json::array({"AUTHOR", "me"}),
                                                ordered_json::array({"OBSERVER", "J. M\u00FCller"}),
                                                ordered_json::array({"AUTHOR", "you"})});
  return doc;
}

TEST_F(InfoCommandTest, PrintsTheWholeHeaderInContractOrder) {
  const ToolRunner::Output run = Info(SmallRecording::Description());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded()) << run.out;

  ordered_json expected = ExpectedHeader();
  // Offsets come from image_ because they depend on where the builder put each frame; elapsed and
  // byte_count are the recording's own values.
  expected["main_index"] = ordered_json::array({
      ordered_json::object({{"elapsed", 0}, {"offset", image_.frameOffsets[0]}, {"byte_count", 777}}),
      ordered_json::object({{"elapsed", 400000}, {"offset", image_.frameOffsets[1]}, {"byte_count", 888}}),
  });
  expected["calibration_index"] = ordered_json::array(
      {ordered_json::object({{"elapsed", 12}, {"offset", image_.calibrationFrameOffsets[0]}, {"byte_count", 99}})});

  // Checked apart from the dump so that a top-level key in the wrong place is reported by name.
  EXPECT_EQ(KeysOf(doc), kAllKeys);
  // dump() keeps the key order, so this also compares every nested order.
  EXPECT_EQ(doc.dump(), expected.dump());
}

TEST_F(InfoCommandTest, OutputIsValidUtf8EvenForRawBytes) {
  const ToolRunner::Output run = Info(SmallRecording::Description());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The 8-bit bytes 0xC9 and 0xFF become the two-byte forms of U+00C9 and U+00FF.
  EXPECT_NE(run.out.find("CAF\xC3\x89"), std::string::npos);
  EXPECT_NE(run.out.find("\xC3\xBF"), std::string::npos);
  // The raw byte 0xC9 right after `"CAF` would mean the text was copied through unconverted.
  EXPECT_EQ(run.out.find("\"CAF\xC9"), std::string::npos);
  // A successful run writes nothing to standard error.
  EXPECT_EQ(run.err, "");
}

TEST_F(InfoCommandTest, FileWithoutIndexPrintsEverythingButTheIndexes) {
  AdvFileSpec description = SmallRecording::Description();
  // Without the index the run fails with code 10, yet every other section is printed as on
  // success, so only "result" differs from the expected document.
  description.writeIndex = false;
  const ToolRunner::Output run = Info(description);
  EXPECT_EQ(run.exitStatus, 1);
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded()) << run.out;

  ordered_json expected = ExpectedHeader();
  expected["result"] = ordered_json::object({{"code", 10}, {"message", "Index tables missing"}});
  EXPECT_EQ(doc.dump(), expected.dump());
  EXPECT_NE(run.err, "");
}

// One damaged-header case: the change to the spec, the expected code, the exact top-level keys
// printed, and an optional check of their values.
struct RejectedHeaderCase {
  const char* name;
  std::function<void(AdvFileSpec&)> damage;
  int code;
  std::vector<std::string> keys;
  // Checks the partly read fields of the document.
  std::function<void(const ordered_json&)> check;
};

// Lets gtest show a case by its name instead of its bytes.
void PrintTo(const RejectedHeaderCase& c, std::ostream* os) { *os << c.name; }

// Inherits InfoCommandTest so Info, folder_ and image_ work in parameterised tests.
class RejectedHeaderTest : public InfoCommandTest, public ::testing::WithParamInterface<RejectedHeaderCase> {};

TEST_P(RejectedHeaderTest, PrintsTheCodeAndTheFieldsReadSoFar) {
  const RejectedHeaderCase& c = GetParam();
  AdvFileSpec description = SmallRecording::Description();
  // The damage is applied to a copy of the description before it is written.
  c.damage(description);
  const ToolRunner::Output run = Info(description);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err, "");
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded()) << run.out;
  EXPECT_EQ(doc["result"]["code"], c.code);
  // The printed message must match AdvResult's text for that code.
  EXPECT_EQ(doc["result"]["message"], AdvResult(c.code).Message());
  // The exact key list shows how far reading got before the failure.
  EXPECT_EQ(KeysOf(doc), c.keys);
  if (c.check) c.check(doc);
}

// Keys printed when reading stops at the layouts.
const std::vector<std::string> kThroughGeometry = {"result", "version", "width", "height", "bits_per_pixel",
                                                   "main",   "calibration"};

// Cases with one code can stop at different points: a renamed first stream stops before "main",
// while a renamed second stream leaves "main" printed. The last lambda names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Info, RejectedHeaderTest,
    ::testing::Values(
        RejectedHeaderCase{"BadMagic", [](AdvFileSpec& s) { s.magic = 0x46545347; }, 1, {"result"}, nullptr},
        RejectedHeaderCase{"Rsvd1", [](AdvFileSpec& s) { s.rsvd1 = 1; }, 2, {"result", "version"},
                           [](const ordered_json& d) { EXPECT_EQ(d["version"], 2); }},
        RejectedHeaderCase{"StreamCount", [](AdvFileSpec& s) { s.streamCount = 3; }, 3, {"result", "version"},
                           nullptr},
        RejectedHeaderCase{"SecondStreamName", [](AdvFileSpec& s) { s.streams[1].name = "DARK"; }, 4,
                           {"result", "version", "main"},
                           [](const ordered_json& d) { EXPECT_EQ(d["main"]["value1"], 10000000); }},
        RejectedHeaderCase{"FirstStreamName", [](AdvFileSpec& s) { s.streams[0].name = "main"; }, 4,
                           {"result", "version"}, nullptr},
        RejectedHeaderCase{"SectionCount", [](AdvFileSpec& s) { s.sectionCount = 1; }, 5,
                           {"result", "version", "main", "calibration"},
                           [](const ordered_json& d) { EXPECT_EQ(d["calibration"]["value1"], -5); }},
        RejectedHeaderCase{"SectionName", [](AdvFileSpec& s) { s.sections[1].name = "STATE"; }, 6,
                           {"result", "version", "main", "calibration"}, nullptr},
        RejectedHeaderCase{"NoLayouts", [](AdvFileSpec& s) { s.layoutCount = 0; }, 7, kThroughGeometry,
                           [](const ordered_json& d) {
                             // Geometry read before the empty layout list is rejected.
                             EXPECT_EQ(d["width"], 4);
                             EXPECT_EQ(d["height"], 3);
                           }},
        RejectedHeaderCase{"UnknownCompression",
                           [](AdvFileSpec& s) { s.layouts[1].tags[0].value = "ZIP"; }, 12,
                           {"result", "version", "width", "height", "bits_per_pixel", "main", "calibration",
                            "layouts"},
                           [](const ordered_json& d) {
                             // Only layout 1, read before the damaged layouts[1], is printed.
                             ASSERT_EQ(d["layouts"].size(), 1u);
                             EXPECT_EQ(d["layouts"][0]["id"], 1);
                           }},
        // An unreadable index table reads as a missing one, which --recover rebuilds.
        RejectedHeaderCase{"IndexStreamCount", [](AdvFileSpec& s) { s.indexStreamCount = 3; }, 10,
                           AllKeysBut({"main_index", "calibration_index"}),
                           [](const ordered_json& d) { EXPECT_EQ(d["system_metadata"].size(), 3u); }}),
    [](const ::testing::TestParamInfo<RejectedHeaderCase>& info) { return std::string(info.param.name); });

// A file cut anywhere before the end of its index is rejected with a code and
// a JSON document, never a crash or a hang.
TEST_F(InfoCommandTest, TruncatedFilesAreRejectedCleanly) {
  // Built in memory only; its section offsets choose the cut points, and each cut writes from a
  // copy.
  const libtavrinfile::AdvFileImage full = libtavrinfile::AdvFileBuilder::Build(SmallRecording::Description());
  // Cuts fall at the very start of the file and a few bytes into the image section, status
  // section, system metadata, first frame and index table.
  const std::vector<size_t> cuts = {0,
                                    3,
                                    30,
                                    static_cast<size_t>(full.imageSectionOffset) + 5,
                                    static_cast<size_t>(full.statusSectionOffset) + 3,
                                    static_cast<size_t>(full.systemMetadataOffset) + 6,
                                    static_cast<size_t>(full.frameOffsets[0]) + 10,
                                    static_cast<size_t>(full.indexTableOffset) + 1,
                                    static_cast<size_t>(full.indexTableOffset) + 20};
  for (const size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // A fresh copy each time, so every cut starts from the whole file.
    libtavrinfile::AdvFileImage image = full;
    image.Truncate(cut);
    // cut.adv is overwritten on each pass.
    ASSERT_TRUE(image.WriteTo(folder_.File("cut.adv")));
    const ToolRunner::Output run = ToolRunner::Run({"info", folder_.File("cut.adv")}, folder_.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    const ordered_json doc = run.Json();
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    ASSERT_TRUE(doc.contains("result"));
    EXPECT_NE(doc["result"]["code"], 0);
    EXPECT_EQ(doc["result"]["message"], AdvResult(doc["result"]["code"].get<int>()).Message());
    // Every cut ends before the index does, so no index may be printed.
    EXPECT_FALSE(doc.contains("main_index"));
    // Whatever was printed keeps the contract's order.
    const std::vector<std::string> keys = KeysOf(doc);
    // The search for each key starts where the previous key was found. With keys result, width,
    // width is found at place 2; with width, version, version is searched for only after width,
    // gives end and fails.
    auto next = kAllKeys.begin();
    for (const std::string& key : keys) {
      next = std::find(next, kAllKeys.end(), key);
      EXPECT_NE(next, kAllKeys.end()) << key << " out of order";
    }
  }
}

}  // namespace

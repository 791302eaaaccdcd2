/*
 * Checks that the command-line tool finds the same stored picture in ADV, SER and FITS recordings,
 * whatever program wrote them. Each StoredPicture case builds a recording in a fresh TempDir in
 * one of three ways: hand-made SER bytes, the tool's own export, or an astropy script run through
 * python3. SamePictureTest then runs `frame` on index 1 and compares the pixel digest, the times,
 * the exposure and the --pgm output with what the case expects. The other tests check the `info`
 * keys for SER and FITS, the wording used when a file is no recording, refusal of SER headers the
 * reader rejects, and how unreadable frames are rejected.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvResult.h"
#include "FileContents.h"
#include "HandMadeSer.h"
#include "JsonKeys.h"
#include "SerReader.h"
#include "ShellCommand.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"

using libtavrinfile::SerReader;
using nlohmann::ordered_json;
using tavrintest::KeysOf;
using tavrintest::ShellCommand;
using tavrintest::TempDir;

namespace {

// Size of the small ADV recording; every hand-made file uses it, so that the pixel lists line up
// with its frames.
constexpr uint32_t kWidth = SmallRecording::kWidth;
constexpr uint32_t kHeight = SmallRecording::kHeight;
// Frame 1 of the small ADV recording: the picture every format stores.
constexpr int64_t kStart = SmallRecording::kFirstStart + 40'000'000;
// Frame length and exposure in the tool's time units; the astropy cases write the same span as an
// EXPTIME of 0.04 seconds.
constexpr int64_t kExposure = 40'000'000;
// UTC text of kStart; the tool's start_utc is this text with a trailing Z, and the FITS cases
// write 40 ms less for frame 0.
constexpr char kStartText[] = "2026-03-14T21:37:05.160";

// The pixels every case expects to read back as frame 1.
std::vector<uint16_t> Picture() { return SmallRecording::Frame1Pixels(); }
// A different picture for the frame before it, so that reading the wrong
// frame shows.
std::vector<uint16_t> OtherPicture() {
  std::vector<uint16_t> pixels = Picture();
  // XOR with a nonzero mask changes every value, so a frame read from the wrong place gives a
  // different digest.
  for (uint16_t& p : pixels) p = static_cast<uint16_t>(p ^ 0x5A5Au);
  return pixels;
}
// Taking each value modulo 251 leaves at most 250, which fits in one byte; for example 1000
// becomes 1000 - 3 * 251 = 247.
std::vector<uint16_t> EightBit(std::vector<uint16_t> pixels) {
  for (uint16_t& p : pixels) p = static_cast<uint16_t>(p % 251u);
  return pixels;
}

// The two-frame SER the cases vary: the other picture, then the picture, at
// the ADV recording's times.
HandMadeSer SerFile() {
  HandMadeSer ser;
  ser.width = static_cast<int32_t>(kWidth);
  ser.height = static_cast<int32_t>(kHeight);
  ser.frames = {OtherPicture(), Picture()};
  // Frame 0 starts one exposure before kStart, so the two SER frames carry the times of ADV frames
  // 0 and 1.
  ser.startTimes = {kStart - kExposure, kStart};
  return ser;
}

std::vector<uint8_t> SerBytes(const HandMadeSer& ser) { return ser.Bytes(); }

// The temporary stream is closed at the end of the statement, so the file is complete before the
// path goes back to the caller.
std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The trailing comma is valid in a Python list; for example {1, 2} gives "[1,2,]".
std::string PythonList(const std::vector<uint16_t>& pixels) {
  std::string list = "[";
  for (uint16_t p : pixels) list += std::to_string(p) + ",";
  return list + "]";
}

// Runs a script with astropy in `folder`; `body` sees `picture` and `other`
// as H x W arrays, top row first.
void Astropy(const TempDir& folder, const std::string& body) {
  // The chdir makes the relative file names in `body` land in the folder, and the reshape fills
  // rows in order, so row 0 is the top row.
  const std::string script = "import numpy as np, os\nfrom astropy.io import fits\nos.chdir(" +
                             ShellCommand::Quoted(folder.Path().string()) + ")\n" +
                             "picture = np.array(" + PythonList(Picture()) + ", dtype=np.uint16).reshape(" +
                             std::to_string(kHeight) + ", " + std::to_string(kWidth) + ")\n" +
                             "other = np.array(" + PythonList(OtherPicture()) + ", dtype=np.uint16).reshape(" +
                             std::to_string(kHeight) + ", " + std::to_string(kWidth) + ")\n" + body;
  const std::string scriptPath = folder.File("make.py");
  std::ofstream(scriptPath) << script;
  const ShellCommand::Output made = ShellCommand::Run("/usr/bin/python3 " + ShellCommand::Quoted(scriptPath));
  // An ASSERT inside a helper only ends this function; the parameterised test then stops itself by
  // checking HasFailure after make.
  ASSERT_EQ(made.status, 0) << made.text;
}

// The folder is the working directory, so relative outputs of the tool land in it as well.
ToolRunner::Output Tool(const TempDir& folder, const std::vector<std::string>& arguments) {
  return ToolRunner::Run(arguments, folder.Path().string());
}

// One way of storing the picture, and what `frame` must then print.
struct StoredPicture {
  // Becomes the suffix of the test name through the naming lambda of the instantiation, so it must
  // be a valid gtest name.
  const char* name;
  // Writes the recording into the folder and gives the path to open.
  std::function<std::string(const TempDir&)> make;
  std::vector<uint16_t> pixels;  // as shown, top row first
  bool timed;                    // start_timestamp known
  bool exposed;                  // exposure known
};

// Every StoredPicture in the instantiation below runs once through the test that follows.
class SamePictureTest : public ::testing::TestWithParam<StoredPicture> {};

TEST_P(SamePictureTest, FramePrintsTheAdvDigestAndTimes) {
  const StoredPicture& c = GetParam();
  TempDir folder;
  const std::string path = c.make(folder);
  // Only the SerFromSiril case returns an empty path, and only when its converter program is
  // missing.
  if (path.empty()) GTEST_SKIP() << "the program that writes this file is not installed";
  // A failure inside make (the astropy script, the export or the converter) stops the case here,
  // before the tool runs on a file that may not exist.
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Frame 1 is asked for because frame 0 holds OtherPicture in the multi-frame cases, so reading
  // the wrong frame changes the digest.
  const ToolRunner::Output run = Tool(folder, {"frame", path, "1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ordered_json doc = run.Json();
  // run.Json() gives a discarded value when standard output is not JSON; the raw output is printed
  // to show why.
  ASSERT_FALSE(doc.is_discarded()) << run.out;
  EXPECT_EQ(doc["result"]["code"], 0);
  EXPECT_EQ(doc["pixels_sha256"], SmallRecording::Sha256OfPixels(c.pixels));
  // Untimed cases must report JSON null, not a zero or an empty text.
  if (c.timed) {
    EXPECT_EQ(doc["start_timestamp"], kStart);
    EXPECT_EQ(doc["start_utc"], std::string(kStartText) + "Z");
  } else {
    EXPECT_TRUE(doc["start_timestamp"].is_null()) << doc.dump();
    EXPECT_TRUE(doc["start_utc"].is_null()) << doc.dump();
  }
  if (c.exposed) {
    EXPECT_EQ(doc["exposure"], kExposure);
  } else {
    EXPECT_TRUE(doc["exposure"].is_null()) << doc.dump();
  }

  // --pgm writes the same picture the digest covers.
  const std::string pgm = folder.File("frame.pgm");
  ASSERT_EQ(Tool(folder, {"frame", path, "1", "--pgm", pgm}).exitStatus, 0);
  std::ifstream image(pgm, std::ios::binary);
  std::string magic;
  uint32_t width = 0, height = 0, maximum = 0;
  // Reads the text header of the PGM file: magic, width, height and maximum value. They are read
  // only to move past the header.
  image >> magic >> width >> height >> maximum;
  // Consumes the single whitespace byte that separates the header from the binary pixels.
  image.get();
  std::vector<uint16_t> shown;
  // Samples are taken as pairs of bytes, high byte first; for example 0x01 0x2C gives 300. The
  // loop ends when a read fails, so an odd byte at the end is dropped.
  for (int high = image.get(), low = image.get(); image; high = image.get(), low = image.get()) {
    shown.push_back(static_cast<uint16_t>(high << 8 | low));
  }
  EXPECT_EQ(shown, c.pixels);
}

// The small ADV recording whose frame 1 is the picture, at kStart with kExposure.
std::string SmallAdv(const TempDir& folder) {
  const std::string path = folder.File("small.adv");
  SmallRecording::Write(SmallRecording::Description(), path);
  return path;
}

// Keeps two frames, so the exported file has a frame 0 and a frame 1 like the other cases. EXPECT
// rather than ASSERT, so the path is still returned and the test's HasFailure check stops the
// case.
std::string Exported(const TempDir& folder, const char* format, const std::string& output) {
  const ToolRunner::Output run =
      Tool(folder, {"export", SmallAdv(folder), "--format", format, "-o", folder.File(output), "--last", "2"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return folder.File(output);
}

// The numpy slice reverses the row order; for example "picture" becomes "picture[::-1]", which
// puts the bottom row first in the array.
std::string Rows(const char* array) { return std::string(array) + "[::-1]"; }

// The final lambda names each instance after StoredPicture::name.
INSTANTIATE_TEST_SUITE_P(
    Formats, SamePictureTest,
    ::testing::Values(
        StoredPicture{"Adv", SmallAdv, Picture(), true, true},
        StoredPicture{"SerLittleEndian16",
                      [](const TempDir& f) { return WriteBytes(f.File("le.ser"), SerBytes(SerFile())); }, Picture(),
                      true, false},
        StoredPicture{"SerBigEndian16",
                      [](const TempDir& f) {
                        HandMadeSer ser = SerFile();
                        // The case expects the same pixels as the little-endian file, so the
                        // reader must follow this header field when it decodes the samples.
                        ser.byteOrderField = 1;
                        return WriteBytes(f.File("be.ser"), SerBytes(ser));
                      },
                      Picture(), true, false},
        StoredPicture{"Ser8BitWithoutTrailer",
                      [](const TempDir& f) {
                        // Eight-bit frames hold the pixels reduced by EightBit. With no start
                        // times the file has no trailer, so the case expects neither time nor
                        // exposure.
                        HandMadeSer ser = SerFile();
                        ser.depth = 8;
                        ser.frames = {EightBit(OtherPicture()), EightBit(Picture())};
                        ser.startTimes.clear();
                        return WriteBytes(f.File("eight.ser"), SerBytes(ser));
                      },
                      EightBit(Picture()), false, false},
        // Named like another format: the content decides.
        StoredPicture{"SerNamedFits",
                      [](const TempDir& f) { return WriteBytes(f.File("video.fits"), SerBytes(SerFile())); },
                      Picture(), true, false},
        StoredPicture{"SerFromOurWriter", [](const TempDir& f) { return Exported(f, "ser", "ours.ser"); }, Picture(),
                      true, false},
        StoredPicture{"FitsFromOurWriter",
                      [](const TempDir& f) {
                        // [FRAMENR] becomes a five-digit frame number; opening the first file
                        // opens the series, whose frame 1 is the second file.
                        Exported(f, "fits", "ours[FRAMENR].fits");
                        return f.File("ours00001.fits");
                      },
                      Picture(), true, true},
        // astropy keeps numpy's row 0 first in the file, which FITS readers
        // place at the bottom: the picture is written upside down.
        StoredPicture{"FitsCube",
                      [](const TempDir& f) {
                        // The cube has one DATE-OBS, 40 ms before kStartText, so the tool must
                        // place frame 1 one EXPTIME (0.04 s) later to report kStart.
                        Astropy(f, "h = fits.PrimaryHDU(np.stack([" + Rows("other") + ", " + Rows("picture") +
                                       "]))\nh.header['DATE-OBS'] = '2026-03-14T21:37:05.120'\n"
                                       "h.header['EXPTIME'] = 0.04\nh.writeto('cube.fits')\n");
                        return f.File("cube.fits");
                      },
                      Picture(), true, true},
        StoredPicture{"FitsSeries",
                      [](const TempDir& f) {
                        // Each file carries its own DATE-OBS; %05d with n + 1 names them
                        // night00001.fit and night00002.fit, and the first one is opened.
                        Astropy(f, "for n, (img, t) in enumerate([(other, '05.120'), (picture, '05.160')]):\n"
                                   "    h = fits.PrimaryHDU(img[::-1])\n"
                                   "    h.header['DATE-OBS'] = '2026-03-14T21:37:' + t\n"
                                   "    h.header['EXPTIME'] = 0.04\n"
                                   "    h.writeto('night%05d.fit' % (n + 1))\n");
                        return f.File("night00001.fit");
                      },
                      Picture(), true, true},
        // Siril (convert, from an astropy series) writes the SER the way
        // observers' own tools do.
        StoredPicture{"SerFromSiril",
                      [](const TempDir& f) -> std::string {
                        // An empty path makes the test skip instead of failing when the converter
                        // program is not installed.
                        if (!ShellCommand::Available("siril-cli")) return {};
                        Astropy(f, "for n, (img, t) in enumerate([(other, '05.120'), (picture, '05.160')]):\n"
                                   "    h = fits.PrimaryHDU(img[::-1])\n"
                                   "    h.header['DATE-OBS'] = '2026-03-14T21:37:' + t\n"
                                   "    h.header['EXPTIME'] = 0.04\n"
                                   "    h.writeto('night_%05d.fit' % (n + 1))\n");
                        const std::string folder = f.Path().string();
                        // The conversion script turns the night_ files into one SER file under
                        // out/ in the folder.
                        std::ofstream(f.File("convert.ssf")) << "requires 1.0.0\nconvert night -ser -out=" << folder
                                                             << "/out\n";
                        const ShellCommand::Output converted =
                            ShellCommand::Run("siril-cli -d " + ShellCommand::Quoted(folder) + " -s " +
                                              ShellCommand::Quoted(f.File("convert.ssf")) + " </dev/null");
                        EXPECT_EQ(converted.status, 0) << converted.text;
                        return f.File("out/night.ser");
                      },
                      Picture(), true, false},
        StoredPicture{"FitsTopDown", [](const TempDir& f) {
                        // With ROWORDER TOP-DOWN the rows are stored as they are shown, so no
                        // reversal is needed. There is no DATE-OBS or EXPTIME, so the case expects
                        // neither time nor exposure.
                        Astropy(f, "h = fits.PrimaryHDU(np.stack([other, picture]))\n"
                                   "h.header['ROWORDER'] = 'TOP-DOWN'\nh.writeto('topdown.fits')\n");
                        return f.File("topdown.fits");
                      },
                      Picture(), false, false}),
    [](const ::testing::TestParamInfo<StoredPicture>& info) { return std::string(info.param.name); });

TEST(RecordingFormatsInfo, SerAndFitsShowTheAdvKeysAndTheirOwnHeader) {
  TempDir folder;
  const std::string ser = WriteBytes(folder.File("le.ser"), SerBytes(SerFile()));
  const ToolRunner::Output serRun = Tool(folder, {"info", ser});
  ASSERT_EQ(serRun.exitStatus, 0) << serRun.err;
  const ordered_json serDoc = serRun.Json();
  // ordered_json keeps the keys in the order the tool printed them, so this also checks their
  // order.
  EXPECT_EQ(KeysOf(serDoc), (std::vector<std::string>{"result", "format", "width", "height", "bits_per_pixel", "main",
                                                       "frame_times", "ser", "notes"}));
  EXPECT_EQ(serDoc["format"], "SER");
  EXPECT_EQ(serDoc["width"], kWidth);
  EXPECT_EQ(serDoc["height"], kHeight);
  EXPECT_EQ(serDoc["bits_per_pixel"], 16);
  EXPECT_EQ(serDoc["main"]["frame_count"], 2);
  EXPECT_EQ(serDoc["frame_times"], true);
  // Each SER header field is printed as a [name, value] pair.
  EXPECT_EQ(serDoc["ser"][0], ordered_json::array({"FileID", "LUCAM-RECORDER"}));
  EXPECT_EQ(serDoc["ser"][8], ordered_json::array({"Observer", "Observer"}));

  // astype(np.uint8) gives an 8-bit cube of three frames, with no DATE-OBS and two HISTORY cards.
  Astropy(folder, "h = fits.PrimaryHDU(np.stack([other, picture, other]).astype(np.uint8))\n"
                  "h.header['HISTORY'] = 'first'\nh.header['HISTORY'] = 'second'\nh.writeto('cube.fits')\n");
  const ToolRunner::Output fitsRun = Tool(folder, {"info", folder.File("cube.fits")});
  ASSERT_EQ(fitsRun.exitStatus, 0) << fitsRun.err;
  const ordered_json fitsDoc = fitsRun.Json();
  EXPECT_EQ(KeysOf(fitsDoc), (std::vector<std::string>{"result", "format", "width", "height", "bits_per_pixel",
                                                        "main", "frame_times", "fits", "notes"}));
  EXPECT_EQ(fitsDoc["bits_per_pixel"], 8);
  EXPECT_EQ(fitsDoc["main"]["frame_count"], 3);
  // No DATE-OBS: no frame times.
  EXPECT_EQ(fitsDoc["frame_times"], false);
  // Repeated cards are all kept, in order.
  std::vector<std::string> history;
  for (const ordered_json& card : fitsDoc["fits"]) {
    if (card[0] == "HISTORY") history.push_back(card[1]);
  }
  EXPECT_EQ(history, (std::vector<std::string>{"first", "second"}));
}

// Content that is no recording gets the same plain words from every command
// that reads one, whatever the name says.
TEST(RecordingFormatsRefusal, OtherFilesAreRefusedInPlainWords) {
  TempDir folder;
  // Each file has a name that suggests a recording format, but content that is not one: the start
  // of a PNG, plain text, five bytes, or nothing at all.
  const std::vector<std::string> paths = {
      WriteBytes(folder.File("photo.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'}),
      WriteBytes(folder.File("notes.txt"), {'c', 'l', 'e', 'a', 'r', '\n'}),
      WriteBytes(folder.File("notes.ser"), {'L', 'U', 'C', 'A', 'M'}),
      WriteBytes(folder.File("empty.fits"), {})};
  for (const std::string& path : paths) {
    const std::vector<std::vector<std::string>> commands = {
        {"info", path},
        {"frame", path, "0"},
        {"export", path, "--format", "adv", "-o", folder.File("out.adv")},
        {"photometry", path, "--star", "1,1", "-o", folder.File("out.csv")}};
    for (const std::vector<std::string>& arguments : commands) {
      const std::string& command = arguments[0];
      const ToolRunner::Output run = Tool(folder, arguments);
      // Every command must exit with status 1 and the same sentence, and must not pass on the
      // reader's own wording.
      EXPECT_EQ(run.exitStatus, 1) << command << " " << path;
      EXPECT_NE(run.err.find("tavrin: " + path + " is not a recording this program can open (ADV, SER or FITS)\n"),
                std::string::npos)
          << command << " " << path << ": " << run.err;
      EXPECT_EQ(run.err.find("Invalid magic"), std::string::npos) << run.err;
    }
    // No output file may be created for a refused input. This is checked after all four commands
    // on each path.
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.adv")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.csv")));
  }
}

TEST(RecordingFormatsHostile, SerHeadersAreRefusedAsTheReaderRefusesThem) {
  TempDir folder;
  HandMadeSer huge = SerFile();
  // A frame size of 100000 x 100000 pixels, far beyond any data the file holds.
  huge.width = 100000;
  huge.height = 100000;
  HandMadeSer unknownOrder = SerFile();
  unknownOrder.byteOrderField = 7;
  for (const HandMadeSer& ser : {huge, unknownOrder}) {
    // Each header overwrites the same file.
    const std::string path = WriteBytes(folder.File("hostile.ser"), SerBytes(ser));
    std::string expected;
    // SerReader::Open returns null and fills `expected` with its reason; each command must print
    // exactly that reason after "tavrin: ".
    ASSERT_EQ(SerReader::Open(path, expected), nullptr);
    const std::vector<std::vector<std::string>> commands = {
        {"info", path},
        {"frame", path, "0"},
        {"export", path, "--format", "ser", "-o", folder.File("out.ser")},
        {"photometry", path, "--star", "1,1", "-o", folder.File("out.csv")}};
    for (const std::vector<std::string>& arguments : commands) {
      const ToolRunner::Output run = Tool(folder, arguments);
      EXPECT_EQ(run.exitStatus, 1) << arguments[0];
      EXPECT_EQ(run.err, "tavrin: " + expected + "\n") << arguments[0];
    }
  }

  // A FrameCount of 2^31 - 1 over two frames of data opens the frames present.
  HandMadeSer boastful = SerFile();
  // The header claims far more frames than the two whose data follow.
  boastful.frameCountField = 0x7FFFFFFF;
  boastful.startTimes.clear();
  const std::string path = WriteBytes(folder.File("boastful.ser"), SerBytes(boastful));
  const ToolRunner::Output run = Tool(folder, {"info", path});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.Json()["main"]["frame_count"], 2);
  // The tool opens only the two frames present and adds a note about the difference.
  EXPECT_FALSE(run.Json()["notes"].empty());
}

// A frame that cannot be read is rejected like a damaged ADV frame: the JSON
// keeps only result and index, the reason goes to standard error, exit 1.
TEST(RecordingFormatsDamage, UnreadableFramesAreRejectedLikeAdvFrames) {
  TempDir folder;
  HandMadeSer cut = SerFile();
  cut.startTimes.clear();
  // Frame 0 is still whole, so it must still read with the OtherPicture digest.
  cut.cutBytes = 5;  // into the second frame
  const std::string cutPath = WriteBytes(folder.File("cut.ser"), SerBytes(cut));
  const ToolRunner::Output whole = Tool(folder, {"frame", cutPath, "0"});
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_EQ(whole.Json()["pixels_sha256"], SmallRecording::Sha256OfPixels(OtherPicture()));
  // A frame cut short is not counted, so the file has one frame and index 1 is out of range.
  const ToolRunner::Output lost = Tool(folder, {"frame", cutPath, "1"});
  EXPECT_EQ(lost.exitStatus, 1);
  EXPECT_EQ(KeysOf(lost.Json()), (std::vector<std::string>{"result", "index"}));
  EXPECT_EQ(lost.Json()["result"]["code"], AdvResult::kFrameIndexOutOfRange);
  EXPECT_NE(lost.err.find("this recording has frames 0 to 0"), std::string::npos) << lost.err;

  // The second file of a series is smaller than the first.
  Astropy(folder, "fits.PrimaryHDU(picture[::-1]).writeto('run00001.fit')\n"
                  "fits.PrimaryHDU(picture[:2, :2]).writeto('run00002.fit')\n");
  const ToolRunner::Output odd = Tool(folder, {"frame", folder.File("run00001.fit"), "1"});
  EXPECT_EQ(odd.exitStatus, 1);
  const ordered_json doc = odd.Json();
  EXPECT_EQ(KeysOf(doc), (std::vector<std::string>{"result", "index"}));
  EXPECT_EQ(doc["result"]["code"], AdvResult::kInvalidFrameData);
  // The reason names the file that holds the bad frame, not only the file that was opened.
  EXPECT_NE(odd.err.find("frame 1 of " + folder.File("run00001.fit") + " rejected: "), std::string::npos) << odd.err;
  EXPECT_NE(odd.err.find("run00002.fit"), std::string::npos) << odd.err;

  // --pgm may not replace any file of a series, not only the one named.
  const std::string second = folder.File("run00002.fit");
  const std::string before = tavrintest::ReadFileText(second);
  // The --pgm target is the series' second file; it must be refused and left byte for byte as it
  // was.
  const ToolRunner::Output replacing = Tool(folder, {"frame", folder.File("run00001.fit"), "0", "--pgm", second});
  EXPECT_EQ(replacing.exitStatus, 1);
  EXPECT_NE(replacing.err.find("is a file of the recording itself"), std::string::npos) << replacing.err;
  EXPECT_EQ(tavrintest::ReadFileText(second), before);

  // A two-frame series has valid indexes 0 and 1 only, so -1 and 2 both fall outside.
  for (const char* index : {"-1", "2"}) {
    const ToolRunner::Output outside = Tool(folder, {"frame", folder.File("run00001.fit"), index});
    EXPECT_EQ(outside.exitStatus, 1);
    EXPECT_EQ(outside.Json()["result"]["code"], AdvResult::kFrameIndexOutOfRange);
    EXPECT_NE(outside.err.find("this recording has frames 0 to 1"), std::string::npos) << outside.err;
  }
}

}  // namespace

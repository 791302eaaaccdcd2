/*
 * Tests SerReader on SER files built byte by byte by the SerTestFile helpers: a 178-byte header,
 * the frames, and an optional trailer of 8 bytes of time per frame. Each test writes a SerLayout
 * to one temporary path, opens it, and compares what ReadFrame gives with Expected or with values
 * computed here from the stored bytes. The cases cover colour layouts and byte orders, frame
 * counts that disagree with the data, files cut after opening, hostile headers, a sparse file past
 * 4 GiB, reopened readers on several threads, the vector sample conversions, and SER files written
 * by this library's exporter and by Siril.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AdvExportStrategySer.h"
#include "ExportTestSupport.h"
#include "SampleConversion.h"
#include "SerReader.h"
#include "SerTestFile.h"
#include "ShellCommand.h"
#include "TempDir.h"

namespace {

using libtavrinfile::SerReader;
using tavrintest::ShellCommand;
using tavrintest::TempDir;

// Trailer ticks equal to this give a start timestamp of 0; the trailer test shows 10'000'000 ticks
// later becoming 1'000'000'000, a factor of 100.
constexpr uint64_t kTicksAt2010 = tavrintest::kSerTicksAt2010;

using tavrintest::Expected;
using tavrintest::Planes;
using tavrintest::PutLittle;
using tavrintest::SampleBytes;
using tavrintest::SerBytes;
using tavrintest::SerLayout;
using tavrintest::TicksOf;
using tavrintest::WriteBytes;

// Substring search over all notes, so a case names only a distinctive piece of its note.
bool HasNote(const SerReader& reader, const std::string& part) {
  for (const std::string& note : reader.Notes())
    if (note.find(part) != std::string::npos) return true;
  return false;
}

class SerReaderTest : public ::testing::Test {
 protected:
  // Every call overwrites path_, so cases in a loop reuse one file; a refusal leaves the reader's
  // message in error_.
  std::unique_ptr<SerReader> OpenLayout(const SerLayout& layout) {
    WriteBytes(path_, SerBytes(layout));
    return SerReader::Open(path_, error_);
  }
  TempDir dir_;
  // Built from dir_, which is declared first and so constructed before this member.
  std::string path_ = dir_.File("video.ser");
  std::string error_;
};

struct LayoutCase {
  const char* name;
  int32_t colorId;
  int32_t byteOrder;
  int32_t depth;
  uint32_t bitDepth;
  const char* note;  // a note the layout must bring, or ""
};

// The default layout is 3 x 2 pixels with two frames. A declared depth of 12 still reports 16
// bits; Bayer layouts give raw samples with a note, and RGB or BGR give one luminance value per
// pixel.
TEST_F(SerReaderTest, EveryLayoutGivesItsExactValuesTopRowFirst) {
  const LayoutCase cases[] = {
      {"mono 8-bit", 0, 0, 8, 8, ""},
      {"mono 16-bit little-endian", 0, 0, 16, 16, ""},
      {"mono 16-bit big-endian", 0, 1, 16, 16, ""},
      {"12 bits declared, 16-bit values kept", 0, 0, 12, 16, ""},
      {"Bayer RGGB raw", 8, 0, 16, 16, "not debayered"},
      {"Bayer MYYC 8-bit raw", 19, 0, 8, 8, "not debayered"},
      {"RGB 8-bit luminance", 100, 0, 8, 8, "Rec. 709"},
      {"BGR 16-bit big-endian luminance", 101, 1, 16, 16, "Rec. 709"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    SerLayout layout;
    layout.colorId = c.colorId;
    layout.byteOrder = c.byteOrder;
    layout.depth = c.depth;
    auto reader = OpenLayout(layout);
    ASSERT_NE(reader, nullptr) << error_;
    EXPECT_EQ(reader->Width(), 3u);
    EXPECT_EQ(reader->Height(), 2u);
    EXPECT_EQ(reader->BitDepth(), c.bitDepth);
    ASSERT_EQ(reader->FrameCount(), 2u);
    if (*c.note != '\0') {
      EXPECT_TRUE(HasNote(*reader, c.note));
    }
    for (int f = 0; f < 2; ++f) {
      AdvFrame frame;
      ASSERT_TRUE(reader->ReadFrame(static_cast<uint32_t>(f), frame, error_)) << error_;
      EXPECT_EQ(frame.frameIndex, f);
      ASSERT_EQ(frame.pixels.size(), 6u);
      for (int p = 0; p < 6; ++p) EXPECT_EQ(frame.pixels[static_cast<size_t>(p)], Expected(layout, f, p)) << p;
    }
  }
}

TEST_F(SerReaderTest, TrailerGivesStartTimesAndNothingIsInvented) {
  SerLayout layout;
  layout.frameCount = layout.framesWritten = 3;
  // A zero tick stays 0 rather than becoming a time before the reference; the 400'000 ticks
  // between frames 0 and 1 become 40'000'000.
  layout.ticks = {kTicksAt2010 + 10'000'000, kTicksAt2010 + 10'400'000, 0};  // the last one left 0 by a camera
  auto reader = OpenLayout(layout);
  ASSERT_NE(reader, nullptr) << error_;
  ASSERT_TRUE(reader->HasFrameTimes());
  const int64_t expected[] = {1'000'000'000, 1'040'000'000, 0};
  for (uint32_t f = 0; f < 3; ++f) {
    AdvFrame frame;
    ASSERT_TRUE(reader->ReadFrame(f, frame, error_)) << error_;
    EXPECT_EQ(frame.startTimestamp, expected[f]);
    // Only start times come from the file, so mid time and exposure stay 0 and a note says so.
    EXPECT_EQ(frame.midTimestamp, 0);
    EXPECT_EQ(frame.exposure, 0u);
  }
  EXPECT_TRUE(HasNote(*reader, "stores no exposure"));
  AdvFrame frame;
  EXPECT_FALSE(reader->ReadFrame(3, frame, error_));
  EXPECT_NE(error_.find("out of range"), std::string::npos) << error_;
}

struct ShapeCase {
  const char* name;
  int32_t depth;
  int32_t frameCount;
  int32_t framesWritten;
  bool trailer;
  int64_t cutBytes;
  uint32_t frames;  // frames the reader opens
  bool times;
  const char* note;
};

TEST_F(SerReaderTest, FrameCountAgainstTheDataAndTheTrailer) {
  // Default 3 x 2 layout at 16 bits: six pixels of 2 bytes each.
  const int64_t frameBytes16 = 3 * 2 * 2;
  // Worked cases: four frames have a 32-byte trailer, so cutting 3 bytes leaves 29; cutting 6
  // bytes from four 12-byte frames leaves 3 whole ones; 1000 claimed with 998 written opens 998;
  // FrameCount 0 with 5 written opens 5 from the data.
  const ShapeCase cases[] = {
      {"8-bit without trailer", 8, 4, 4, false, 0, 4, false, "no trailer"},
      {"cut mid-trailer", 16, 4, 4, true, 3, 4, false, "cut short (29 of 32"},
      {"cut mid-frame", 16, 4, 4, false, frameBytes16 / 2, 3, false, "holds 3 whole frames"},
      {"more frames claimed than present", 16, 1000, 998, false, 0, 998, false, "FrameCount says 1000"},
      {"whole file with its trailer", 16, 2, 2, true, 0, 2, true, ""},
      {"unfinished recording: FrameCount 0", 16, 0, 5, false, 0, 5, false, "FrameCount says 0"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SerLayout layout;
    layout.depth = c.depth;
    layout.frameCount = c.frameCount;
    layout.framesWritten = c.framesWritten;
    layout.trailer = c.trailer;
    layout.cutBytes = c.cutBytes;
    auto reader = OpenLayout(layout);
    ASSERT_NE(reader, nullptr) << error_;
    EXPECT_EQ(reader->FrameCount(), c.frames);
    EXPECT_EQ(reader->HasFrameTimes(), c.times);
    if (*c.note != '\0') {
      EXPECT_TRUE(HasNote(*reader, c.note)) << reader->Notes().front();
    }
    AdvFrame frame;
    // Reading the last opened frame shows that the count matches bytes really present.
    ASSERT_TRUE(reader->ReadFrame(c.frames - 1, frame, error_)) << error_;
    for (int p = 0; p < 6; ++p)
      EXPECT_EQ(frame.pixels[static_cast<size_t>(p)], Expected(layout, static_cast<int>(c.frames) - 1, p));
    // Only the case with a whole trailer has times; frames of the default layout are 40'000'000
    // apart.
    EXPECT_EQ(frame.startTimestamp, c.times ? 511'220'225'120'000'000 + int64_t{c.frames - 1} * 40'000'000 : 0);
  }
}

TEST_F(SerReaderTest, MoreFramesThanFrameCountTakeTheTrailerAfterTheCountedFrames) {
  // A writer that counted 2 frames, wrote their times, then had a third
  // frame's data appended: the trailer lies after frame 2, and the extra
  // bytes are named.
  SerLayout layout;
  layout.frameCount = 2;
  layout.framesWritten = 2;
  std::vector<uint8_t> bytes = SerBytes(layout);
  // Twelve bytes after the 16-byte trailer of two frames; the reader keeps FrameCount 2, reads the
  // trailer right after the counted frames and notes the extra bytes.
  bytes.insert(bytes.end(), 12, 0xAB);
  WriteBytes(path_, bytes);
  auto reader = SerReader::Open(path_, error_);
  ASSERT_NE(reader, nullptr) << error_;
  EXPECT_EQ(reader->FrameCount(), 2u);
  ASSERT_TRUE(reader->HasFrameTimes());
  EXPECT_TRUE(HasNote(*reader, "12 bytes after"));
  AdvFrame frame;
  ASSERT_TRUE(reader->ReadFrame(1, frame, error_)) << error_;
  // 40'000'000 after frame 0's time, so the trailer was read at the offset after two frames, not
  // after the appended bytes.
  EXPECT_EQ(frame.startTimestamp, 511'220'225'160'000'000);
}

// Stored byte b of frame f in the cases below: no period, so that a piece
// read from the wrong place or converted twice shows.
uint8_t StoredByte(int frame, size_t b) {
  // XOR with the frame number makes frames 0 and 1 hold different bytes; the shift keeps higher
  // bits of each 32-bit product.
  return static_cast<uint8_t>((static_cast<uint32_t>(b + 1) * 2654435761u ^ static_cast<uint32_t>(frame) * 40503u) >> 13);
}

// The display values of a frame computed from its stored bytes.
std::vector<uint16_t> ValuesFromBytes(const SerLayout& layout, const std::vector<uint8_t>& bytes) {
  // Samples are one or two bytes; with two, byteOrder 1 takes the first stored byte as the high
  // one, otherwise the second.
  const size_t sampleCount = bytes.size() / static_cast<size_t>(SampleBytes(layout));
  std::vector<uint32_t> samples(sampleCount);
  for (size_t s = 0; s < sampleCount; ++s) {
    if (SampleBytes(layout) == 1) {
      samples[s] = bytes[s];
    } else {
      const uint32_t first = bytes[2 * s], second = bytes[2 * s + 1];
      samples[s] = layout.byteOrder == 1 ? first << 8 | second : second << 8 | first;
    }
  }
  // Mono samples have at most 16 bits, so narrowing to uint16_t keeps them whole.
  if (Planes(layout) == 1) return std::vector<uint16_t>(samples.begin(), samples.end());
  std::vector<uint16_t> values(sampleCount / 3);
  for (size_t p = 0; p < values.size(); ++p) {
    uint32_t r = samples[3 * p], g = samples[3 * p + 1], b = samples[3 * p + 2];
    if (layout.colorId == 101) std::swap(r, b);
    // Rec. 709 weights scaled by 10000, plus 5000 to round to nearest: r = g = b = 100 gives
    // (1'000'000 + 5000) / 10000 = 100. For colorId 101 blue is stored first, hence the swap
    // above.
    values[p] = static_cast<uint16_t>((2126 * r + 7152 * g + 722 * b + 5000) / 10000);
  }
  return values;
}

// Where the first difference lies, for a readable failure over a million
// values.
std::string FirstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& expected) {
  // An empty result means equal, so comparing with an empty string prints the first differing
  // index instead of a million values.
  if (got.size() != expected.size())
    return "size " + std::to_string(got.size()) + " instead of " + std::to_string(expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != expected[i])
      return "value " + std::to_string(i) + " is " + std::to_string(got[i]) + " instead of " +
             std::to_string(expected[i]);
  return "";
}

struct FillCase {
  const char* name;
  int32_t colorId;
  int32_t byteOrder;
  int32_t depth;
};

// Frames that span several read pieces and vector blocks with a remainder,
// and frames smaller than one block, read into frames that held other
// sizes: every value must be the one its stored bytes give.
TEST_F(SerReaderTest, EveryValueOfLargeAndOddFramesComesFromItsBytes) {
  const FillCase layouts[] = {
      {"mono 8-bit", 0, 0, 8},
      {"mono 16-bit little-endian", 0, 0, 16},
      {"mono 16-bit big-endian", 0, 1, 16},
      {"RGB 8-bit", 100, 0, 8},
      {"BGR 16-bit big-endian", 101, 1, 16},
  };
  // 1031 x 517 is 533'027 pixels, spanning many read pieces and vector blocks with a remainder;
  // the other sizes are smaller than one block.
  const std::pair<int32_t, int32_t> sizes[] = {{1031, 517}, {17, 1}, {7, 3}, {1, 1}};
  for (const FillCase& c : layouts) {
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + " x " + std::to_string(height));
      SerLayout layout;
      layout.colorId = c.colorId;
      layout.byteOrder = c.byteOrder;
      layout.depth = c.depth;
      layout.width = width;
      layout.height = height;
      layout.frameCount = 2;
      // SerBytes then gives the header alone; the loop below appends both frames' bytes, so the
      // expected values come from those bytes and not from Expected.
      layout.framesWritten = 0;
      layout.trailer = false;
      std::vector<uint8_t> file = SerBytes(layout);
      const size_t frameBytes = size_t(width) * size_t(height) * size_t(Planes(layout) * SampleBytes(layout));
      std::vector<std::vector<uint16_t>> expected;
      for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> frame(frameBytes);
        for (size_t b = 0; b < frameBytes; ++b) frame[b] = StoredByte(f, b);
        expected.push_back(ValuesFromBytes(layout, frame));
        file.insert(file.end(), frame.begin(), frame.end());
      }
      WriteBytes(path_, file);
      auto reader = SerReader::Open(path_, error_);
      ASSERT_NE(reader, nullptr) << error_;
      ASSERT_EQ(reader->FrameCount(), 2u);
      const size_t pixels = expected[0].size();
      // A frame that held more values, then one that held fewer, then the
      // same frame again at the right size.
      AdvFrame larger;
      // 0xBEEF fillers past the frame's size would remain unless the reader sets pixels to exactly
      // the frame's value count.
      larger.pixels.assign(pixels + 5, 0xBEEF);
      ASSERT_TRUE(reader->ReadFrame(0, larger, error_)) << error_;
      EXPECT_EQ(FirstDifference(larger.pixels, expected[0]), "");
      AdvFrame smaller;
      // Half the size, so the reader must grow the vector.
      smaller.pixels.assign(pixels / 2, 0xBEEF);
      ASSERT_TRUE(reader->ReadFrame(1, smaller, error_)) << error_;
      EXPECT_EQ(FirstDifference(smaller.pixels, expected[1]), "");
      // smaller now holds frame 1 at full size; frame 0 must replace every value.
      ASSERT_TRUE(reader->ReadFrame(0, smaller, error_)) << error_;
      EXPECT_EQ(FirstDifference(smaller.pixels, expected[0]), "");
    }
  }
}

TEST_F(SerReaderTest, FileCutWhileOpenFailsInWordsAtTheByteWhereItEnds) {
  const FillCase layouts[] = {
      {"mono 8-bit", 0, 0, 8},
      {"mono 16-bit big-endian", 0, 1, 16},
      {"RGB 16-bit", 100, 0, 16},
  };
  for (const FillCase& c : layouts) {
    SCOPED_TRACE(c.name);
    SerLayout layout;
    layout.colorId = c.colorId;
    layout.byteOrder = c.byteOrder;
    layout.depth = c.depth;
    layout.width = 1031;
    layout.height = 517;
    layout.frameCount = layout.framesWritten = 2;
    auto reader = OpenLayout(layout);
    ASSERT_NE(reader, nullptr) << error_;
    ASSERT_TRUE(reader->HasFrameTimes());
    // Past the first read piece of the last frame.
    const int64_t frameBytes = int64_t{1031} * 517 * Planes(layout) * SampleBytes(layout);
    // Header, all of frame 0, three quarters of frame 1 and one byte more; the error must name
    // exactly this length.
    const int64_t cut = 178 + frameBytes + frameBytes * 3 / 4 + 1;
    // Cut after opening, so the reader's frame count and times still describe the longer file.
    ASSERT_EQ(::truncate(path_.c_str(), cut), 0);
    AdvFrame frame;
    EXPECT_FALSE(reader->ReadFrame(1, frame, error_));
    EXPECT_NE(error_.find("the file ends at byte " + std::to_string(cut) + " (was it cut while open?)"),
              std::string::npos)
        << error_;
  }
  // Cut inside the trailer: the frames stay, their times cannot be read.
  SerLayout layout;
  layout.frameCount = layout.framesWritten = 3;
  auto reader = OpenLayout(layout);
  ASSERT_NE(reader, nullptr) << error_;
  // Header, three 12-byte frames and 8 bytes of trailer, which is frame 0's time alone; reading
  // frame 0 is still expected to fail with the cut-while-open message.
  ASSERT_EQ(::truncate(path_.c_str(), 178 + 3 * 12 + 8), 0);
  AdvFrame frame;
  EXPECT_FALSE(reader->ReadFrame(0, frame, error_));
  EXPECT_NE(error_.find("cut while open"), std::string::npos) << error_;
}

// Times come from the trailer in batches: every order of reading must give
// each frame its own time.
TEST_F(SerReaderTest, ManyFramesGetTheirOwnTimesInAnyReadingOrder) {
  SerLayout layout;
  layout.width = layout.height = 1;
  layout.depth = 8;
  layout.frameCount = layout.framesWritten = 9000;
  auto reader = OpenLayout(layout);
  ASSERT_NE(reader, nullptr) << error_;
  ASSERT_TRUE(reader->HasFrameTimes());
  std::vector<uint32_t> order;
  for (uint32_t f = 0; f < 9000; ++f) order.push_back(f);
  for (uint32_t f = 9000; f-- > 0;) order.push_back(f);
  // Indexes either side of 4096 and 8192 and both ends, jumping back and forth across the trailer.
  for (uint32_t f : {4095u, 4096u, 8191u, 8192u, 0u, 8999u, 4097u, 1u, 8998u, 4094u}) order.push_back(f);
  int wrong = 0;
  AdvFrame frame;
  for (uint32_t f : order) {
    ASSERT_TRUE(reader->ReadFrame(f, frame, error_)) << error_;
    if (frame.startTimestamp != 511'220'225'120'000'000 + int64_t{f} * 40'000'000 ||
        frame.pixels[0] != Expected(layout, static_cast<int>(f), 0)) {
      // Only the first five wrong frames are printed; all are counted.
      if (wrong++ < 5) ADD_FAILURE() << "frame " << f << ": time " << frame.startTimestamp;
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct HostileCase {
  const char* name;
  SerLayout layout;
  const char* words;  // in the refusal, or null when the file opens bounded
  uint32_t frames;
};

TEST_F(SerReaderTest, HostileHeadersAreRefusedOrBoundedBeforeAllocating) {
  // A default layout changed by one lambda, so each case lists only what differs.
  auto layout = [](auto change) {
    SerLayout s;
    change(s);
    return s;
  };
  // A null words entry marks a file that must open: FrameCount INT32_MIN without a trailer gives
  // the 2 frames the file holds. Refused sizes must appear as numbers in the message, such as -3 x
  // 2 for the negative width.
  const HostileCase cases[] = {
      {"100000 x 100000", layout([](SerLayout& s) { s.width = s.height = 100000; s.framesWritten = 0; }),
       "100000 x 100000", 0},
      {"product past the pixel limit", layout([](SerLayout& s) { s.width = s.height = 65535; s.framesWritten = 0; }),
       "65535 x 65535", 0},
      {"negative width", layout([](SerLayout& s) { s.width = -3; s.framesWritten = 0; }), "-3 x 2", 0},
      {"2^31 frames claimed", layout([](SerLayout& s) { s.frameCount = INT32_MIN; s.trailer = false; }), nullptr, 2},
      {"unknown ColorID", layout([](SerLayout& s) { s.colorId = 7; }), "ColorID 7", 0},
      {"byte order field 2", layout([](SerLayout& s) { s.byteOrder = 2; }), "LittleEndian field 2", 0},
      {"depth 0", layout([](SerLayout& s) { s.depth = 0; }), "PixelDepthPerPlane 0", 0},
      {"depth 32", layout([](SerLayout& s) { s.depth = 32; }), "PixelDepthPerPlane 32", 0},
      {"another file id", layout([](SerLayout& s) { s.fileId = "NOT-A-SER-FILE"; }), "LUCAM-RECORDER", 0},
      {"header only", layout([](SerLayout& s) { s.framesWritten = 0; s.trailer = false; }), "no whole frame", 0},
      {"cut inside the header", layout([](SerLayout& s) { s.framesWritten = 0; s.trailer = false; s.cutBytes = 100; }),
       "less than the 178-byte header", 0},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so text left from the previous case cannot satisfy the search.
    error_.clear();
    auto reader = OpenLayout(c.layout);
    if (c.words == nullptr) {
      ASSERT_NE(reader, nullptr) << error_;
      EXPECT_EQ(reader->FrameCount(), c.frames);
    } else {
      EXPECT_EQ(reader, nullptr);
      EXPECT_NE(error_.find(c.words), std::string::npos) << error_;
    }
  }
  // A missing path gives the system's reason; a directory is named as not a regular file.
  EXPECT_EQ(SerReader::Open(dir_.File("missing.ser"), error_), nullptr);
  EXPECT_NE(error_.find("No such file"), std::string::npos) << error_;
  EXPECT_EQ(SerReader::Open(dir_.Path().string(), error_), nullptr);
  EXPECT_NE(error_.find("not a regular file"), std::string::npos) << error_;
}

TEST_F(SerReaderTest, HeaderFieldsInFileOrder) {
  auto reader = OpenLayout(SerLayout{});
  ASSERT_NE(reader, nullptr) << error_;
  const auto& header = reader->HeaderEntries();
  // 13 entries in file order; the time field shows the raw ticks followed by their UTC reading.
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(header[2].second, "0 (MONO)");
  EXPECT_EQ(header[8], (std::pair<std::string, std::string>("Observer", "Observer A")));
  EXPECT_EQ(header[10].second, "Scope C");
  EXPECT_EQ(header[12].first, "DateTime_UTC");
  EXPECT_EQ(header[12].second, "639091210251200000 (2026-03-14T21:37:05.1200000 UTC)");
}

TEST_F(SerReaderTest, FilePastFourGiBReadsItsLastFrame) {
  // Sparse: only the header, the last frame and the trailer hold data.
  constexpr int32_t kSide = 1024;
  constexpr int64_t kFrameBytes = int64_t{kSide} * kSide * 2;
  // 2100 frames of 1024 * 1024 * 2 = 2'097'152 bytes make 4'404'019'200 bytes, past 4 GiB, so
  // offsets need more than 32 bits.
  constexpr int32_t kFrames = 2100;  // 4.4 GB
  SerLayout layout;
  layout.width = layout.height = kSide;
  layout.frameCount = kFrames;
  layout.framesWritten = 0;
  layout.trailer = false;
  std::vector<uint8_t> header = SerBytes(layout);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // 178 + 2099 * 2'097'152 = 4'401'922'226.
  const int64_t lastOffset = 178 + (kFrames - 1) * kFrameBytes;
  std::vector<uint16_t> last(size_t{kSide} * kSide);
  for (size_t i = 0; i < last.size(); ++i) last[i] = static_cast<uint16_t>(i * 7 + 1);
  std::vector<uint8_t> trailer;
  for (int f = 0; f < kFrames; ++f) PutLittle(trailer, TicksOf(layout, f), 8);
  // Writes at explicit offsets leave the other frames as holes; written is false if any write
  // comes up short.
  bool written = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
                 ::pwrite(fd, last.data(), kFrameBytes, lastOffset) == kFrameBytes &&
                 ::pwrite(fd, trailer.data(), trailer.size(), lastOffset + kFrameBytes) ==
                     static_cast<ssize_t>(trailer.size());
  ::close(fd);
  ASSERT_TRUE(written);
  auto reader = SerReader::Open(path_, error_);
  ASSERT_NE(reader, nullptr) << error_;
  ASSERT_EQ(reader->FrameCount(), static_cast<uint32_t>(kFrames));
  ASSERT_TRUE(reader->HasFrameTimes());
  AdvFrame frame;
  ASSERT_TRUE(reader->ReadFrame(kFrames - 1, frame, error_)) << error_;
  EXPECT_EQ(frame.pixels, last);
  EXPECT_EQ(frame.startTimestamp, 511'220'225'120'000'000 + int64_t{kFrames - 1} * 40'000'000);
}

TEST_F(SerReaderTest, ReopenedReadersReadOnSeveralThreads) {
  SerLayout layout;
  layout.frameCount = layout.framesWritten = 40;
  auto reader = OpenLayout(layout);
  ASSERT_NE(reader, nullptr) << error_;
  std::vector<std::unique_ptr<SerReader>> readers;
  for (int i = 0; i < 3; ++i) {
    // Each thread gets its own reopened reader; the original is used on none of them.
    readers.push_back(reader->Reopen(error_));
    ASSERT_NE(readers.back(), nullptr) << error_;
    EXPECT_EQ(readers.back()->HeaderEntries(), reader->HeaderEntries());
  }
  // One counter per thread, so no count is written by two threads.
  std::vector<int> mismatches(readers.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < readers.size(); ++t) {
    threads.emplace_back([&, t] {
      std::string error;
      for (int round = 0; round < 20; ++round) {
        for (uint32_t f = 0; f < 40; ++f) {
          AdvFrame frame;
          if (!readers[t]->ReadFrame(f, frame, error)) ++mismatches[t];
          for (int p = 0; p < 6; ++p)
            if (frame.pixels[static_cast<size_t>(p)] != Expected(layout, static_cast<int>(f), p)) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

// Every set of vector instructions this processor has, at lengths around
// the block sizes and from an odd address, against one value at a time.
TEST(SerSampleConversion, EveryVectorWidthGivesTheValuesOfOneAtATime) {
  using libtavrinfile::SampleConversion;
  // Ordered from narrowest to widest, which the comparison with Widest() below depends on.
  const SampleConversion::Vectors widths[] = {SampleConversion::Vectors::kNone, SampleConversion::Vectors::kSse2,
                                              SampleConversion::Vectors::kAvx2};
  for (SampleConversion::Vectors vectors : widths) {
    if (vectors > SampleConversion::Widest()) continue;
    // Counts on and around 8, 16 and 32 exercise each block size with and without a remainder; 0
    // must write nothing, and 1003 runs many blocks.
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16}, size_t{17},
                         size_t{31}, size_t{32}, size_t{33}, size_t{1003}}) {
      SCOPED_TRACE("vectors " + std::to_string(static_cast<int>(vectors)) + ", " + std::to_string(count) + " values");
      // One byte and one value past each end must stay as they are.
      std::vector<uint8_t> bytes(count + 3);
      for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = StoredByte(7, b);
      std::vector<uint16_t> widened(count + 2, 0xBEEF);
      SampleConversion::Widen(bytes.data() + 1, widened.data() + 1, count, vectors);
      std::vector<uint16_t> swapped(count + 2, 0xBEEF);
      // Each value is built from two neighbouring stored bytes with the first one high; after
      // SwapByteOrder the first byte must be the low one.
      for (size_t i = 0; i < count; ++i) swapped[i + 1] = static_cast<uint16_t>(bytes[i + 1] << 8 | bytes[i + 2]);
      SampleConversion::SwapByteOrder(swapped.data() + 1, count, vectors);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(widened[i + 1], bytes[i + 1]) << i;
        ASSERT_EQ(swapped[i + 1], bytes[i + 2] << 8 | bytes[i + 1]) << i;
      }
      EXPECT_EQ(widened.front(), 0xBEEF);
      EXPECT_EQ(widened.back(), 0xBEEF);
      EXPECT_EQ(swapped.front(), 0xBEEF);
      EXPECT_EQ(swapped.back(), 0xBEEF);
    }
  }
}

TEST(SerReaderRoundTrip, OurSerWriterGivesBackTheAdvFramesAndTimes) {
  TempDir dir;
  exporttest::Source source;
  ASSERT_TRUE(source.Open(exporttest::RecordingSpec(5, 3, 4), dir.File("source.adv")));
  libtavrinfile::AdvExportStrategySer strategy;
  strategy.SetIdentityPixelMapping();
  const std::string target = dir.File("out.ser");
  ASSERT_EQ(exporttest::ExportRange(strategy, source, target, 1, 4),  // numbered from 1
            libtavrinfile::AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();
  std::string error;
  auto reader = SerReader::Open(target, error);
  ASSERT_NE(reader, nullptr) << error;
  ASSERT_EQ(reader->FrameCount(), 4u);
  ASSERT_TRUE(reader->HasFrameTimes());
  EXPECT_EQ(reader->BitDepth(), 16u);
  // Exported frames 1 to 4 are reader frames 0 to 3.
  for (uint32_t f = 0; f < 4; ++f) {
    AdvFrame frame;
    ASSERT_TRUE(reader->ReadFrame(f, frame, error)) << error;
    EXPECT_EQ(frame.pixels, exporttest::FramePixels(5, 3, static_cast<int>(f)));
    EXPECT_EQ(frame.startTimestamp, exporttest::kFirstStart + f * exporttest::kInterval);
  }
}

// Siril converts a FITS series (written by astropy) into a SER: its frames,
// flipped to top row first, and the DATE-OBS times in the trailer.
TEST(SerReaderOtherPrograms, SirilConvertedFitsSeries) {
  // Skipped, not failed, where siril-cli is absent.
  if (!ShellCommand::Available("siril-cli")) GTEST_SKIP() << "siril-cli is not installed";
  TempDir dir;
  const std::string folder = dir.Path().string();
  // Three 6 x 4 frames of distinct 16-bit values, each with DATE-OBS 40 ms after the previous one.
  const std::string script =
      "import numpy as np\nfrom astropy.io import fits\n"
      "for k in range(3):\n"
      "    a = (np.arange(24, dtype=np.uint32).reshape(4, 6) * 2711 + k * 7 + 1).astype(np.uint16)\n"
      "    h = fits.PrimaryHDU(a)\n"
      "    h.header['DATE-OBS'] = '2026-03-14T21:37:05.%03d' % (k * 40)\n"
      "    h.header['EXPTIME'] = 0.04\n"
      "    h.writeto('" + folder + "/img_%05d.fit' % (k + 1))\n";
  std::ofstream(dir.File("make.py")) << script;
  auto made = ShellCommand::Run(std::string(exporttest::kSystemPython) + " " + ShellCommand::Quoted(dir.File("make.py")));
  ASSERT_EQ(made.status, 0) << made.text;
  // A Siril script converting the img_ series into out/img.ser.
  std::ofstream(dir.File("convert.ssf")) << "requires 1.0.0\nconvert img -ser -out=" << folder << "/out\n";
  // Standard input comes from /dev/null, so siril-cli reads nothing from the terminal.
  auto converted = ShellCommand::Run("siril-cli -d " + ShellCommand::Quoted(folder) + " -s " +
                                     ShellCommand::Quoted(dir.File("convert.ssf")) + " </dev/null");
  ASSERT_EQ(converted.status, 0) << converted.text;
  std::string error;
  auto reader = SerReader::Open(dir.File("out/img.ser"), error);
  ASSERT_NE(reader, nullptr) << error << "\n" << converted.text;
  ASSERT_EQ(reader->FrameCount(), 3u);
  ASSERT_EQ(reader->Width(), 6u);
  ASSERT_EQ(reader->Height(), 4u);
  ASSERT_TRUE(reader->HasFrameTimes());
  for (uint32_t k = 0; k < 3; ++k) {
    AdvFrame frame;
    ASSERT_TRUE(reader->ReadFrame(k, frame, error)) << error;
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 6; ++x) {
        // FITS row 0 is the bottom row of the picture.
        const uint32_t stored = (3 - y) * 6 + x;
        EXPECT_EQ(frame.pixels[y * 6 + x], static_cast<uint16_t>(stored * 2711 + k * 7 + 1)) << x << "," << y;
      }
    }
    // 40 ms between DATE-OBS values appears as 40'000'000 in startTimestamp.
    EXPECT_EQ(frame.startTimestamp, 511'220'225'000'000'000 + int64_t{k} * 40'000'000);
  }
}

}  // namespace

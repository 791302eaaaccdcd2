/*
 * Tests FitsReader against FITS files from four sources: astropy scripts run by the system Python,
 * headers hand-built card by card, a series written by AdvExportStrategyFits, and the same series
 * read by reopened readers on threads, plus FitsTime's text parsing. The Python helper `values()`
 * in kValues and StoredValue compute the same stored pixels, so ExpectFrame can check every
 * position. ExpectFrame also flips rows, because the reader shows the first stored row at the
 * bottom. Each TEST_F gets a fresh TempDir. Each reader is opened by file name, and by default it
 * follows a numbered series of neighbouring files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AdvExportStrategyFits.h"
#include "ExportTestSupport.h"
#include "FitsReader.h"
#include "FitsSeriesFinder.h"
#include "FitsTime.h"
#include "ShellCommand.h"
#include "TempDir.h"

namespace {

using libtavrinfile::FitsReader;
using libtavrinfile::FitsTime;
using tavrintest::ShellCommand;
using tavrintest::TempDir;

// 2026-03-14T21:37:05.120 UTC in ns since 2010-01-01.
constexpr int64_t kStart = 511'220'225'120'000'000;

// True as soon as any note contains `part` as a substring; a reader with no notes gives false.
bool HasNote(const FitsReader& reader, const std::string& part) {
  for (const std::string& note : reader.Notes())
    if (note.find(part) != std::string::npos) return true;
  return false;
}

// A FITS file built card by card, for headers no writer would produce.
class HandMadeFits {
 public:
  // resize both pads and truncates, so keys longer than 8 characters are cut and the card is
  // always exactly 80 characters. Returns *this so calls chain.
  HandMadeFits& Card(const std::string& key, const std::string& value) {
    std::string card = key;
    card.resize(8, ' ');
    card += "= " + value;
    card.resize(80, ' ');
    header_ += card;
    return *this;
  }
  // The header closed with END and padded, then `data` bytes.
  void Write(const std::string& path, size_t dataBytes, bool padData = true) const {
    // The END card is 3 + 77 = 80 characters, and the header is padded with spaces to a whole
    // 2880-byte block. For example, five cards (400) plus END (80) become 2880.
    std::string bytes = header_ + std::string("END").append(77, ' ');
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
    std::string data(dataBytes, '\0');
    // Byte i holds i * 7 + 3, truncated to char, so a test can predict any pixel; the cube test
    // relies on this.
    for (size_t i = 0; i < dataBytes; ++i) data[i] = static_cast<char>(i * 7 + 3);
    // With padData false the data stops short of its block, which is how the truncated-file cases
    // are made.
    if (padData) data.resize((dataBytes + 2879) / 2880 * 2880, '\0');
    std::ofstream(path, std::ios::binary) << bytes << data;
  }

 private:
  std::string header_;
};

// Writes the mandatory SIMPLE, BITPIX and NAXIS cards, then NAXIS1, NAXIS2 and so on in the order
// given. Sizes are strings so tests can write negative or oversized values. Returned by value so
// callers can chain extra Card calls.
HandMadeFits Image(int bitpix, const std::vector<std::string>& sizes) {
  HandMadeFits fits;
  fits.Card("SIMPLE", "T").Card("BITPIX", std::to_string(bitpix)).Card("NAXIS", std::to_string(sizes.size()));
  for (size_t i = 0; i < sizes.size(); ++i) fits.Card("NAXIS" + std::to_string(i + 1), sizes[i]);
  return fits;
}

// Each test gets its own temp folder. error_ collects the reader's message across Open and
// ReadFrame calls.
class FitsReaderTest : public ::testing::Test {
 protected:
  // Runs a Python script with astropy and numpy in the temp folder.
  void Python(const std::string& body) {
    // The script changes into the temp folder so the relative names given to writeto land beside
    // the reader's files; the path is shell-quoted.
    const std::string script = "import numpy as np\nfrom astropy.io import fits\nimport os\nos.chdir(" +
                               ShellCommand::Quoted(dir_.Path().string()) + ")\n" + body;
    std::ofstream(dir_.File("make.py")) << script;
    auto made = ShellCommand::Run(std::string(exporttest::kSystemPython) + " " +
                                  ShellCommand::Quoted(dir_.File("make.py")));
    ASSERT_EQ(made.status, 0) << made.text;
  }
  // Uses the default series mode; kThisFileOnly has to be passed explicitly to FitsReader::Open.
  std::unique_ptr<FitsReader> Open(const std::string& name) { return FitsReader::Open(dir_.File(name), error_); }

  TempDir dir_;
  std::string error_;
};

// Stored value of row r (as stored), column x, frame k: distinct in every
// position, with the extremes of the type.
constexpr const char* kValues =
    "def values(h, w, k, top):\n"
    "    a = (np.arange(h * w, dtype=np.int64).reshape(h, w) * 2711 + k * 7 + 1) % (top + 1)\n"
    "    a.flat[0] = 0\n"
    "    a.flat[-1] = top\n"
    "    return a\n";

// Same formula as the Python `values()`: n is the row-major index, the first and last positions
// are forced to 0 and top, and the rest are (n * 2711 + k * 7 + 1) mod (top + 1). For example,
// width 5, row 0, x 1, k 0, top 65535 gives 2711 + 1 = 2712.
uint16_t StoredValue(uint32_t width, uint32_t height, uint32_t row, uint32_t x, uint32_t k, uint32_t top) {
  const uint32_t n = row * width + x;
  if (n == 0) return 0;
  if (n == width * height - 1) return static_cast<uint16_t>(top);
  return static_cast<uint16_t>((uint64_t{n} * 2711 + k * 7 + 1) % (uint64_t{top} + 1));
}

// Frame `k` as the reader must show it: stored row r at the bottom unless
// the file stores the top row first.
void ExpectFrame(const AdvFrame& frame, uint32_t w, uint32_t h, uint32_t k, uint32_t top, bool topDown) {
  ASSERT_EQ(frame.pixels.size(), size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    // Bottom-up files show stored row h - 1 - y at row y. With h = 3, displayed row 0 is stored
    // row 2.
    const uint32_t row = topDown ? y : h - 1 - y;
    for (uint32_t x = 0; x < w; ++x)
      ASSERT_EQ(frame.pixels[size_t{y} * w + x], StoredValue(w, h, row, x, k, top)) << x << "," << y << " frame " << k;
  }
}

// numpy shapes are (rows, columns), so values(4, 6, ...) is 6 wide and 4 high in the case table.
TEST_F(FitsReaderTest, AstropyImagesAndCubesGiveExactValuesUpright) {
  Python(std::string(kValues) +
         "h = fits.PrimaryHDU(values(4, 6, 0, 65535).astype(np.uint16))\n"
         "h.header['DATE-OBS'] = '2026-03-14T21:37:05.120'\n"
         "h.header['EXPTIME'] = 0.04\n"
         "h.writeto('u16.fits')\n"
         "fits.PrimaryHDU(values(5, 3, 0, 255).astype(np.uint8)).writeto('u8.fits')\n"
         "h = fits.PrimaryHDU(values(4, 6, 0, 65535).astype(np.uint16))\n"
         "h.header['ROWORDER'] = 'TOP-DOWN'\n"
         "h.writeto('topdown.fits')\n"
         "cube = np.stack([values(3, 5, k, 65535) for k in range(4)]).astype(np.uint16)\n"
         "h = fits.PrimaryHDU(cube)\n"
         "h.header['DATE-OBS'] = '2026-03-14T21:37:05.12'\n"
         "h.header['EXPTIME'] = 0.04\n"
         "h.writeto('cube.fits')\n"
         "h = fits.PrimaryHDU(values(2, 2, 0, 32767).astype(np.int16))\n"
         "h.header['DATE-BEG'] = '2026-03-14T21:37:05.120'\n"
         "h.header['DATE-END'] = '2026-03-14T21:37:05.123456'\n"
         "h.writeto('signed.fits')\n"
         "h = fits.PrimaryHDU(cube)\n"
         "h.header['DATE-OBS'] = '2026-03-14T21:37:05.12'\n"
         "h.header['DATE-END'] = '2026-03-14T21:37:05.28'\n"
         "h.writeto('cube-end.fits')\n");
  struct Case {
    const char* name;
    uint32_t width, height, frames, bitDepth, top;
    bool topDown;
    // A -1 start marks files without times; exposure is then ignored.
    int64_t start, exposure;  // start -1: no times
  } const cases[] = {
      {"u16.fits", 6, 4, 1, 16, 65535, false, kStart, 40'000'000},
      {"u8.fits", 3, 5, 1, 8, 255, false, -1, 0},
      {"topdown.fits", 6, 4, 1, 16, 65535, true, -1, 0},
      {"cube.fits", 5, 3, 4, 16, 65535, false, kStart, 40'000'000},
      {"signed.fits", 2, 2, 1, 16, 32767, false, kStart, 3'456'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = Open(c.name);
    ASSERT_NE(reader, nullptr) << error_;
    EXPECT_EQ(reader->Width(), c.width);
    EXPECT_EQ(reader->Height(), c.height);
    EXPECT_EQ(reader->BitDepth(), c.bitDepth);
    ASSERT_EQ(reader->FrameCount(), c.frames);
    // Frame times exist exactly when the case gives a start.
    EXPECT_EQ(reader->HasFrameTimes(), c.start >= 0);
    for (uint32_t k = 0; k < c.frames; ++k) {
      AdvFrame frame;
      ASSERT_TRUE(reader->ReadFrame(k, frame, error_)) << error_;
      ExpectFrame(frame, c.width, c.height, k, c.top, c.topDown);
      EXPECT_EQ(frame.frameIndex, static_cast<int32_t>(k));
      if (c.start >= 0) {
        // Cube frames are spaced by EXPTIME from DATE-OBS. signed.fits takes its exposure from
        // DATE-END minus DATE-BEG, which is 0.003456 s or 3,456,000 ns.
        EXPECT_EQ(frame.startTimestamp, c.start + k * c.exposure);
        EXPECT_EQ(frame.exposure, static_cast<uint32_t>(c.exposure));
        EXPECT_EQ(frame.midTimestamp, c.start + k * c.exposure + c.exposure / 2);
      } else {
        EXPECT_EQ(frame.startTimestamp, 0);
        EXPECT_EQ(frame.midTimestamp, 0);
        EXPECT_TRUE(HasNote(*reader, "No DATE-OBS"));
      }
    }
  }
  // A cube's DATE-END ends its last frame: without EXPTIME nothing spaces
  // the frames, so their times stay unknown rather than guessed.
  auto cubeEnd = Open("cube-end.fits");
  ASSERT_NE(cubeEnd, nullptr) << error_;
  // The cube has a start and an end but no EXPTIME, so the reader reports no frame times.
  EXPECT_FALSE(cubeEnd->HasFrameTimes());
  EXPECT_TRUE(HasNote(*cubeEnd, "The cube has no EXPTIME"));
  AdvFrame last;
  ASSERT_TRUE(cubeEnd->ReadFrame(3, last, error_)) << error_;
  EXPECT_EQ(last.startTimestamp, 0);
  EXPECT_EQ(last.exposure, 0u);
  // Signed 16-bit data can go below 0, which a frame cannot show.
  auto reader = Open("signed.fits");
  ASSERT_NE(reader, nullptr) << error_;
  // int16 data with no BZERO can be negative, so the reader adds a note while still opening the
  // file.
  EXPECT_TRUE(HasNote(*reader, "BZERO 0 can hold values outside 0 to 65535"));
  reader = Open("u16.fits");
  ASSERT_NE(reader, nullptr) << error_;
  bool bzeroCard = false;
  // astropy stores uint16 as int16 with BZERO 32768. HeaderEntries exposes that card raw and keeps
  // card order, so SIMPLE comes first.
  for (const auto& [key, value] : reader->HeaderEntries()) bzeroCard = bzeroCard || (key == "BZERO" && value == "32768");
  EXPECT_TRUE(bzeroCard);
  EXPECT_EQ(reader->HeaderEntries().front(), (std::pair<std::string, std::string>("SIMPLE", "T")));
}

// run00004 is absent, so the series stops at run00003. run00001.fits (another extension) and
// run2.fit (unpadded number) must not join the series.
TEST_F(FitsReaderTest, NumberedSeriesRunsUntilTheFirstGap) {
  Python(std::string(kValues) +
         "for n in [1, 2, 3, 5]:\n"
         "    h = fits.PrimaryHDU(values(3, 4, n, 65535).astype(np.uint16))\n"
         "    h.header['DATE-OBS'] = '2026-03-14T21:37:%02d.5' % n\n"
         "    h.header['EXPTIME'] = 1.5\n"
         "    h.writeto('run%05d.fit' % n)\n"
         "fits.PrimaryHDU(values(3, 4, 0, 65535).astype(np.uint16)).writeto('run00001.fits')\n"
         "fits.PrimaryHDU(values(3, 4, 0, 65535).astype(np.uint16)).writeto('run2.fit')\n");
  auto reader = Open("run00001.fit");
  ASSERT_NE(reader, nullptr) << error_;
  ASSERT_EQ(reader->FrameCount(), 3u);
  EXPECT_TRUE(HasNote(*reader, "run00004.fit is missing; 1 later file(s)")) << reader->Notes().back();
  for (uint32_t k = 0; k < 3; ++k) {
    AdvFrame frame;
    ASSERT_TRUE(reader->ReadFrame(k, frame, error_)) << error_;
    ExpectFrame(frame, 4, 3, k + 1, 65535, false);
    // File n has DATE-OBS 21:37:0n.5, so frame k (file n = k + 1) starts at kStart - 5.12 s + n s
    // + 0.5 s. For example, k = 0 gives 21:37:01.5.
    EXPECT_EQ(frame.startTimestamp, kStart - 5'120'000'000 + (k + 1) * 1'000'000'000ll + 500'000'000);
    EXPECT_EQ(frame.exposure, 1'500'000'000u);
  }
  reader = FitsReader::Open(dir_.File("run00001.fit"), error_, FitsReader::Series::kThisFileOnly);
  ASSERT_NE(reader, nullptr) << error_;
  EXPECT_EQ(reader->FrameCount(), 1u);
  // A series counts from the opened file onward: run00002 sees 00002 and 00003.
  reader = Open("run00002.fit");
  ASSERT_NE(reader, nullptr) << error_;
  EXPECT_EQ(reader->FrameCount(), 2u);
  reader = Open("run00005.fit");
  ASSERT_NE(reader, nullptr) << error_;
  EXPECT_EQ(reader->FrameCount(), 1u);
  EXPECT_TRUE(reader->Notes().empty() || !HasNote(*reader, "series"));
}

// s_002.fit is 3 wide and 4 high against the first file's 4 x 3. Only its frame fails; the count
// stays 3 and later frames still read.
TEST_F(FitsReaderTest, SeriesFileOfAnotherSizeFailsItsFrameOnly) {
  Python(std::string(kValues) +
         "fits.PrimaryHDU(values(3, 4, 1, 65535).astype(np.uint16)).writeto('s_001.fit')\n"
         "fits.PrimaryHDU(values(4, 3, 2, 65535).astype(np.uint16)).writeto('s_002.fit')\n"
         "fits.PrimaryHDU(values(3, 4, 3, 65535).astype(np.uint16)).writeto('s_003.fit')\n");
  auto reader = Open("s_001.fit");
  ASSERT_NE(reader, nullptr) << error_;
  ASSERT_EQ(reader->FrameCount(), 3u);
  AdvFrame frame;
  EXPECT_FALSE(reader->ReadFrame(1, frame, error_));
  EXPECT_NE(error_.find("s_002.fit holds a 3 x 4 x 1 image of BITPIX 16, unlike the series' first file (4 x 3"),
            std::string::npos)
      << error_;
  ASSERT_TRUE(reader->ReadFrame(2, frame, error_)) << error_;
  ExpectFrame(frame, 4, 3, 3, 65535, false);
}

// Each file trips one refusal, and the message is matched by substring. The float and int32 files
// carry 4 * 4 * 4 = 64 data bytes, line.fits 16 * 2 = 32, and cut.fits is 10 bytes short of 64 *
// 64 * 2 = 8192. missing.fits is never written.
TEST_F(FitsReaderTest, HostileOrUnsupportedHeadersAreRefusedInWords) {
  Image(-32, {"4", "4"}).Write(dir_.File("float.fits"), 64);
  Image(32, {"4", "4"}).Write(dir_.File("int32.fits"), 64);
  Image(16, {"100000", "100000"}).Write(dir_.File("huge.fits"), 0);
  Image(16, {"60000", "60000"}).Write(dir_.File("toomany.fits"), 0);
  Image(16, {"4", "-4"}).Write(dir_.File("negative.fits"), 0);
  Image(16, {"16"}).Write(dir_.File("line.fits"), 32);
  Image(16, {"64", "64"}).Write(dir_.File("cut.fits"), 64 * 64 * 2 - 10, false);
  Image(16, {"4", "4"}).Card("BSCALE", "2.0").Write(dir_.File("scaled.fits"), 32);
  std::ofstream(dir_.File("text.fits")) << "hello, not a FITS file";
  const std::pair<const char*, const char*> cases[] = {
      {"float.fits", "Unsupported FITS BITPIX -32"},
      {"int32.fits", "Unsupported FITS BITPIX 32"},
      {"huge.fits", "size 100000 x 100000"},
      {"toomany.fits", "size 60000 x 60000"},
      {"negative.fits", "negative.fits"},
      {"line.fits", "NAXIS 1"},
      {"cut.fits", "cut short"},
      {"scaled.fits", "BSCALE 2"},
      {"text.fits", "cfitsio status"},
      {"missing.fits", "No such file"},
  };
  for (const auto& [name, words] : cases) {
    SCOPED_TRACE(name);
    // Cleared so each case's words come from its own failure.
    error_.clear();
    EXPECT_EQ(Open(name), nullptr);
    EXPECT_NE(error_.find(words), std::string::npos) << error_;
  }
}

// A 4 x 3 frame of 8-bit pixels is 12 bytes, so the unpadded 24 bytes hold exactly two frames.
TEST_F(FitsReaderTest, CubeClaimingMoreFramesThanItHoldsIsBounded) {
  // NAXIS3 = 2^31 - 1 over two frames of data.
  Image(8, {"4", "3", "2147483647"}).Write(dir_.File("cube.fits"), 24, false);
  auto reader = Open("cube.fits");
  ASSERT_NE(reader, nullptr) << error_;
  EXPECT_EQ(reader->FrameCount(), 2u);
  EXPECT_TRUE(HasNote(*reader, "NAXIS3 says 2147483647 but the file holds 2 whole frames"));
  AdvFrame frame;
  ASSERT_TRUE(reader->ReadFrame(1, frame, error_)) << error_;
  // Stored byte i of the data is i * 7 + 3; frame 1 starts at byte 12,
  // its first stored row is the bottom row.
  EXPECT_EQ(frame.pixels[8], static_cast<uint16_t>(static_cast<uint8_t>(12 * 7 + 3)));
  // Frame 2 lies past the bounded count and must fail.
  EXPECT_FALSE(reader->ReadFrame(2, frame, error_));
}

// Exports recording frames 1 to 4 into files named out-00001.fit onward. The identity mapping
// keeps pixels unchanged, so the extremes 0 and 65535 must come back exactly. Opening the first
// file follows the series to all four.
TEST(FitsReaderRoundTrip, OurFitsSeriesGivesBackTheAdvFramesAndTimes) {
  TempDir dir;
  exporttest::Source source;
  ASSERT_TRUE(source.Open(exporttest::RecordingSpec(5, 3, 4), dir.File("source.adv")));
  libtavrinfile::AdvExportStrategyFits strategy;
  strategy.SetIdentityPixelMapping();
  ASSERT_EQ(exporttest::ExportRange(strategy, source, dir.File("out-[FRAMENR].fit"), 1, 4),  // numbered from 1
            libtavrinfile::AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();
  std::string error;
  auto reader = FitsReader::Open(dir.File("out-00001.fit"), error);
  ASSERT_NE(reader, nullptr) << error;
  ASSERT_EQ(reader->FrameCount(), 4u);
  ASSERT_TRUE(reader->HasFrameTimes());
  for (uint32_t f = 0; f < 4; ++f) {
    AdvFrame frame;
    ASSERT_TRUE(reader->ReadFrame(f, frame, error)) << error;
    EXPECT_EQ(frame.pixels, exporttest::FramePixels(5, 3, static_cast<int>(f)));
    EXPECT_EQ(frame.startTimestamp, exporttest::kFirstStart + f * exporttest::kInterval);
    EXPECT_EQ(frame.exposure, exporttest::kExposure);
    EXPECT_EQ(frame.midTimestamp, exporttest::kFirstStart + f * exporttest::kInterval + exporttest::kExposure / 2);
  }
}

// Three reopened readers each read all 12 files ten times on their own thread. Each thread counts
// failures in its own element, so no counter is shared.
TEST_F(FitsReaderTest, ReopenedReadersReadASeriesOnSeveralThreads) {
  Python(std::string(kValues) +
         "for n in range(1, 13):\n"
         "    fits.PrimaryHDU(values(3, 4, n, 65535).astype(np.uint16)).writeto('t%05d.fit' % n)\n");
  auto reader = Open("t00001.fit");
  ASSERT_NE(reader, nullptr) << error_;
  ASSERT_EQ(reader->FrameCount(), 12u);
  std::vector<std::unique_ptr<FitsReader>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(reader->Reopen(error_));
    ASSERT_NE(readers.back(), nullptr) << error_;
  }
  std::vector<int> failures(readers.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < readers.size(); ++t) {
    threads.emplace_back([&, t] {
      std::string error;
      AdvFrame frame;
      for (int round = 0; round < 10; ++round) {
        for (uint32_t k = 0; k < 12; ++k) {
          // pixels[0] is displayed row 0, which for height 3 is stored row 2, column 0. File
          // t0000n holds k = n, hence k + 1.
          if (!readers[t]->ReadFrame(k, frame, error) || frame.pixels[0] != StoredValue(4, 3, 2, 0, k + 1, 65535))
            ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : failures) EXPECT_EQ(count, 0);
}

TEST(FitsTimeTest, DatesAndSecondsAreTakenDigitByDigit) {
  int64_t value = 0;
  ASSERT_TRUE(FitsTime::ParseDateTime("2026-03-14T21:37:05.120", value));
  EXPECT_EQ(value, kStart);
  // 0.0000000015 s is 1.5 ns since 2010-01-01, rounded to 2. Leading space and trailing Z are
  // accepted.
  ASSERT_TRUE(FitsTime::ParseDateTime(" 2010-01-01 00:00:00.0000000015Z", value));
  EXPECT_EQ(value, 2);  // rounded at the nanosecond
  // 2024 is a leap year; the same date in 2023 is refused below.
  ASSERT_TRUE(FitsTime::ParseDateTime("2024-02-29T23:59:59", value));
  // A separate date and time give the same instant as the combined form; "05.12" equals "05.120".
  ASSERT_TRUE(FitsTime::ParseDateAndTime("2026-03-14", "21:37:05.12", value));
  EXPECT_EQ(value, kStart);
  for (const char* bad : {"2026-03-14", "2023-02-29T00:00:00", "14/03/26", "2026-03-14T25:00:00", "1800-01-01T00:00:00",
                          "2026-03-14T21:37:05.12x", ""}) {
    EXPECT_FALSE(FitsTime::ParseDateTime(bad, value)) << bad;
  }
  const std::pair<const char*, int64_t> seconds[] = {
      {"0.04", 40'000'000}, {"1", 1'000'000'000}, {"0.000000001", 1}, {"2.5E-3", 2'500'000}, {"30.", 30'000'000'000}};
  for (const auto& [text, nanoseconds] : seconds) {
    ASSERT_TRUE(FitsTime::ParseSeconds(text, value)) << text;
    EXPECT_EQ(value, nanoseconds) << text;
  }
  // Negative values, a bare point, an incomplete exponent and 100000 are refused.
  for (const char* bad : {"-1", "abc", "", ".", "1e", "100000"}) EXPECT_FALSE(FitsTime::ParseSeconds(bad, value)) << bad;
}

}  // namespace

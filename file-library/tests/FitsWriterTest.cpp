/*
 * Tests the FITS export path, from single header cards up to whole exported frame sequences. Two
 * small helpers slice written bytes into 80-byte cards and look up a card's value. With them the
 * tests check FormatCard, HeaderCards and the ASCII spelling of text values on their own.
 * FitsWriter files are then checked byte by byte: the 2880-byte block padding, the big-endian
 * offset pixel data, the row order and how failures are reported. The later fixtures open a small
 * recording, run AdvExportStrategyFits over a range of frames and read the numbered files back,
 * some also through fitsverify and astropy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AdvExportStrategyFits.h"
#include "AsciiTransliterator.h"
#include "ExportTestSupport.h"
#include "FillFitsHeader.h"
#include "FitsSequenceWriter.h"
#include "FitsWriter.h"

namespace {

using exporttest::ExportRange;
using tavrintest::ReadFileBytes;
using exporttest::RecordingSpec;
using exporttest::Source;
using tavrintest::TempDir;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategyFits;
using libtavrinfile::FitsSequenceWriter;
using libtavrinfile::FitsWriter;

// Blank-fills a card out to the 80-character card width; the card must be at most 80 characters,
// since 80 - card.size() is unsigned.
std::string Padded(const std::string& card) { return card + std::string(80 - card.size(), ' '); }

// The header's cards up to END, without their blank padding.
std::vector<std::string> Cards(const std::vector<uint8_t>& file) {
  std::vector<std::string> cards;
  // Steps through the bytes one 80-byte card at a time and stays inside the first 2880-byte block,
  // so a header needing a second block is cut at 36 cards, and a file shorter than one card gives
  // an empty list.
  for (size_t at = 0; at + 80 <= file.size() && at < 2880; at += 80) {
    std::string card(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 80));
    // For an all-blank card find_last_not_of returns npos, and npos + 1 wraps to 0, so the card
    // becomes empty rather than staying 80 spaces.
    card.erase(card.find_last_not_of(' ') + 1);
    cards.push_back(card);
    // END is pushed before the loop stops, so the returned size counts END too; the card-count
    // checks below rely on that.
    if (card == "END") break;
  }
  return cards;
}

// Compares the card's first eight characters with the keyword blank-padded to eight and returns
// everything from column 10, past the "= " indicator. For "NAXIS1  =   640 /" that is the
// right-aligned number with its slash. A keyword not found gives "<absent>", which the tables
// below use as the expected value of a missing card.
std::string CardValue(const std::vector<std::string>& cards, const std::string& keyword) {
  for (const std::string& card : cards) {
    if (card.compare(0, 8, Padded(keyword).substr(0, 8)) == 0) return card.substr(10);
  }
  return "<absent>";
}

// Each row pairs a keyword, value and comment with the card FormatCard must give, written without
// its padding. Numbers are right-aligned to end in column 30 and cut to their first 20 characters.
// Text is quoted, inner quotes are doubled, control bytes are dropped, letters are spelt in ASCII
// and the quoted text is cut to 68 characters. A non-empty comment, even a blank one, adds the "
// /" separator; an empty one leaves it out.
TEST(FitsCardTest, ValueForms) {
  struct Case {
    const char* name;
    std::string keyword, value, comment, card;
  };
  const std::string seventy(70, 'v');
  const std::string twentyFive = "1234567890123456789012345";
  // Tracing "cut through a doubled quote": 67 letters plus a quote would need 69 characters once
  // the quote is doubled, and the doubled pair is dropped whole rather than leaving a lone quote
  // that would end the string early. In "spelling that grows past 68", 66 letters plus a
  // two-letter ASCII spelling plus 'b' make 69, so the 'b' is cut.
  const Case cases[] = {
      {"number", "NAXIS1", "640", " ", "NAXIS1  =                  640 /"},
      {"number cut to 20", "BZERO", twentyFive, " ", "BZERO   = 12345678901234567890 /"},
      {"text", "TELESCOP", "Scope 200", "", "TELESCOP= 'Scope 200'"},
      {"quote doubled", "OBJECT", "O'Brien", "", "OBJECT  = 'O''Brien'"},
      {"text cut to 68", "OBJECT", seventy, "", "OBJECT  = '" + seventy.substr(0, 68) + "'"},
      {"cut through a doubled quote", "OBJECT", std::string(67, 'q') + "'", "", "OBJECT  = '" + std::string(67, 'q') + "'"},
      // A lone byte above 0x7F is a Latin-1 letter, spelt in ASCII.
      {"control characters dropped", "OBSERVER", "A\tB\x01" "C\x7f" "D\xe9", "", "OBSERVER= 'ABCDe'"},
      {"UTF-8 letters spelt in ASCII", "OBSERVER", "J. M\xC3\xBCller, Stra\xC3\x9F" "e", "",
       "OBSERVER= 'J. Muller, Strasse'"},
      {"spelling that grows past 68", "OBJECT", std::string(66, 'q') + "\xC3\x86" "b", "",
       "OBJECT  = '" + std::string(66, 'q') + "AE'"},
      {"only control characters", "OBJECT", "\x01\x02\n", "", "OBJECT  = ''"},
      {"keyword only", "END", "", "", "END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string card = FitsWriter::FormatCard(c.keyword, c.value, c.comment);
    // Comparing with the padded card also checks that FormatCard blank-fills out to 80 characters.
    EXPECT_EQ(card, Padded(c.card));
  }
}

// Names reach FITS headers in ASCII, every letter kept: UTF-8 when the text
// is valid UTF-8, else each byte a Latin-1 letter (the demo's "J. M\xFCller").
TEST(AsciiTransliteratorTest, SpellsLettersInAsciiWhateverTheEncoding) {
  struct Case {
    const char* name;
    std::string text;
    std::string ascii;
  };
  const Case cases[] = {
      {"ASCII unchanged, controls too", "A. Observer\t'x'\x7f", "A. Observer\t'x'\x7f"},
      {"UTF-8 umlaut", "J. M\xC3\xBCller", "J. Muller"},
      {"Latin-1 umlaut", "J. M\xFCller", "J. Muller"},
      {"sharp s and ligatures", "Stra\xC3\x9F" "e \xC3\x86r\xC3\xB8 \xC5\x92uvre", "Strasse AEro OEuvre"},
      {"central European", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC4\x8C" "esk\xC3\xBD \xC5\x90r", "Lodz Cesky Or"},
      {"Romanian comma below", "\xC8\x98tef\xC4\x83nescu", "Stefanescu"},
      {"combining accent dropped", "Jose\xCC\x81", "Jose"},
      {"typographic quotes and dash", "\xE2\x80\x9CM31\xE2\x80\x9D \xE2\x80\x93 Smith\xE2\x80\x99s", "\"M31\" - Smith's"},
      {"no ASCII spelling: marked, not dropped", "\xE5\xA4\xA9\xE7\x8B\xBC star", "?? star"},
      {"C1 controls vanish", "a\xC2\x85" "b", "ab"},
      // Not UTF-8: an overlong form, a surrogate, a cut sequence. Each byte
      // is then a Latin-1 character.
      {"overlong slash", "\xC0\xAF", "A-"},
      {"surrogate", "\xED\xA0\x80", "i "},
      {"cut sequence", "Ren\xC3", "RenA"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(libtavrinfile::AsciiTransliterator::ToAscii(c.text), c.ascii);
  }
}

TEST(FitsCardTest, ExposureIsANumberCardOnlyWhenItIsANumber) {
  struct Case {
    std::string exptime;
    std::string card;  // without its padding; empty: no EXPTIME card
  };
  // An integer, a decimal and a mantissa with an upper-case E or D exponent become number cards. A
  // lowercase e, a bare point, an exponent without digits and 21 digits (one more than the
  // 20-character number field) all stay quoted text. An empty value writes no EXPTIME card at all.
  const Case cases[] = {
      {"0.040000000", "EXPTIME =          0.040000000 /"},
      {"12", "EXPTIME =                   12 /"},
      {"-1.5E-3", "EXPTIME =              -1.5E-3 /"},
      {"2.5D+01", "EXPTIME =              2.5D+01 /"},
      // Anything else stays text, so that the card is still valid.
      {"0.04 s", "EXPTIME = '0.04 s'"},
      {".", "EXPTIME = '.'"},
      {"1e5", "EXPTIME = '1e5'"},
      {"1E", "EXPTIME = '1E'"},
      {"123456789012345678901", "EXPTIME = '123456789012345678901'"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exptime);
    // Each case builds a fresh 1 x 1, BITPIX 16 header, so no card from an earlier case carries
    // over.
    libtavrinfile::FitsHeaderData header;
    header.SetNaxis1(1);
    header.SetNaxis2(1);
    header.SetBitpix(16);
    header.Set("EXPTIME", c.exptime);
    header.Set("OBJECT", "12");  // a text card even when it looks like a number
    // HeaderCards returns the header as text; it is turned into bytes so the same Cards helper
    // that reads files can split it.
    const std::string block = FitsWriter::HeaderCards(header);
    std::vector<std::string> cards = Cards(std::vector<uint8_t>(block.begin(), block.end()));
    EXPECT_EQ(CardValue(cards, "OBJECT"), "'12'");
    const std::string exptime = CardValue(cards, "EXPTIME");
    // A missing card becomes the empty string, matching the table's empty expectation for an empty
    // exposure.
    EXPECT_EQ(exptime == "<absent>" ? std::string() : "EXPTIME = " + exptime, c.card);
  }
}

class FitsWriterTest : public ::testing::Test {
 protected:
  // Writes a width x height image with BITPIX 16 and no provider.
  bool WriteImage(const std::string& path, int32_t width, int32_t height, const std::vector<uint16_t>& pixels,
                  FitsWriter** keep = nullptr) {
    // The writer is kept in writer_ so its ErrorText can still be read after Write fails; each
    // call replaces, and so destroys, the writer of the previous call.
    writer_ = std::make_unique<FitsWriter>(path, nullptr);
    libtavrinfile::FillFitsHeader(writer_->GetHeaderData(), width, height, nullptr);
    // The caller gets the same pointer, valid until the next WriteImage or the end of the test.
    if (keep != nullptr) *keep = writer_.get();
    return writer_->Write(pixels.data());
  }

  TempDir dir_;
  std::unique_ptr<FitsWriter> writer_;
};

TEST_F(FitsWriterTest, DataIsBigEndianOffsetBottomRowFirstAndPadded) {
  const std::string path = dir_.File("two.fit");
  // Buffer rows, bottom-up as a display bitmap holds them: {0, 32768} (the
  // picture's bottom row), then {65535, 1}; written in that order.
  ASSERT_TRUE(WriteImage(path, 2, 2, {0, 32768, 65535, 1})) << writer_->ErrorText();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  // One header block plus the 8 data bytes padded out to a second 2880-byte block gives 5760
  // bytes.
  ASSERT_EQ(file.size(), 5760u);
  const std::vector<uint8_t> data(file.begin() + 2880, file.begin() + 2888);
  // With BZERO 32768 each value is stored as value - 32768 in 16-bit big-endian form: 0 becomes
  // 0x8000, 32768 becomes 0x0000, 65535 becomes 0x7FFF and 1 becomes 0x8001. The buffer's first
  // row is written first.
  EXPECT_EQ(data, (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x80, 0x01}));
  // The remaining 2872 bytes of the data block are zero padding.
  EXPECT_EQ(std::count(file.begin() + 2888, file.end(), 0), 2872);

  const std::vector<std::string> cards = Cards(file);
  // With no provider the header holds only these nine cards, in this order.
  EXPECT_EQ(cards, (std::vector<std::string>{"SIMPLE  =                    T /", "BITPIX  =                   16 /",
                                             "NAXIS   =                    2 /", "NAXIS1  =                    2 /",
                                             "NAXIS2  =                    2 /", "BSCALE  =                  1.0 /",
                                             "BZERO   =                32768 /", "ROWORDER= 'BOTTOM-UP'", "END"}));
  // After the nine cards the header block is filled with spaces up to 2880 bytes.
  EXPECT_EQ(std::count(file.begin() + 9 * 80, file.begin() + 2880, ' '), 2880 - 9 * 80);

  // A buffer that holds the rows top-down, as a recorded frame does, is
  // stored with its last row first.
  std::vector<uint8_t> topDown;
  // ConvertData on its own fills a byte buffer with the padded data block; kFirstRowFirst reverses
  // the row order, so the row {65535, 1} comes out first.
  FitsWriter::ConvertData(std::vector<uint16_t>{0, 32768, 65535, 1}.data(), 2, 2, topDown,
                          FitsWriter::BufferRows::kFirstRowFirst);
  ASSERT_EQ(topDown.size(), 2880u);
  EXPECT_EQ(std::vector<uint8_t>(topDown.begin(), topDown.begin() + 8),
            (std::vector<uint8_t>{0x7F, 0xFF, 0x80, 0x01, 0x80, 0x00, 0x00, 0x00}));
}

TEST_F(FitsWriterTest, DataOfExactlyOneBlockGetsNoPadding) {
  const std::string path = dir_.File("block.fit");
  // 40 x 36 pixels of two bytes make 2880 bytes, exactly one block, so the file is one header
  // block plus one data block with no extra padding.
  ASSERT_TRUE(WriteImage(path, 40, 36, std::vector<uint16_t>(40 * 36, 7)));
  EXPECT_EQ(std::filesystem::file_size(path), 5760u);
}

TEST_F(FitsWriterTest, ReusedScratchDoesNotLeakAnEarlierImageIntoThePadding) {
  std::vector<uint8_t> scratch;
  FitsWriter big(dir_.File("big.fit"), nullptr);
  libtavrinfile::FillFitsHeader(big.GetHeaderData(), 50, 40, nullptr);
  // Both writes share one scratch buffer, and this large image leaves it holding 4000 nonzero
  // bytes.
  ASSERT_TRUE(big.Write(std::vector<uint16_t>(2000, 0x1234).data(), scratch));
  FitsWriter small(dir_.File("small.fit"), nullptr);
  libtavrinfile::FillFitsHeader(small.GetHeaderData(), 2, 1, nullptr);
  ASSERT_TRUE(small.Write(std::vector<uint16_t>{1, 2}.data(), scratch));
  const std::vector<uint8_t> file = ReadFileBytes(dir_.File("small.fit"));
  ASSERT_EQ(file.size(), 5760u);
  // The small image's 4 data bytes end at offset 2884, and all 2876 bytes after them must be zero
  // again, not left over from the 0x1234 pixels.
  EXPECT_EQ(std::count(file.begin() + 2884, file.end(), 0), 2876);
}

TEST_F(FitsWriterTest, FailuresAreReportedWithTheirMessage) {
  struct Case {
    const char* name;
    std::string path;
    int32_t width;
    std::string message;
    bool fileCreated;
  };
  // The three cases fail at different stages. A missing folder stops the open, so no file appears.
  // /dev/full opens but refuses the bytes, so the path exists. A width of 0 is reported as a write
  // failure yet leaves no file behind.
  const Case cases[] = {
      {"missing folder", dir_.File("none/x.fit"), 2, "Failed to open FITS file for writing.", false},
      {"full device", "/dev/full", 2, "Failed to write FITS file.", true},
      {"no image size", dir_.File("empty.fit"), 0, "Failed to write FITS file.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitsWriter* writer = nullptr;
    EXPECT_FALSE(WriteImage(c.path, c.width, 2, {1, 2, 3, 4}, &writer));
    // rfind from position 0 tests that the error text starts with the message, allowing more
    // detail after it.
    EXPECT_EQ(writer->ErrorText().rfind(c.message, 0), 0u) << writer->ErrorText();
    EXPECT_EQ(std::filesystem::exists(c.path), c.fileCreated);
  }
}

TEST(FitsSequenceNames, FrameNumberReplacesEveryTag) {
  struct Case {
    std::string pattern;
    int64_t number;
    std::string name;
  };
  // Every complete [FRAMENR] tag becomes the number zero-padded to five digits, and wider numbers
  // are written in full. A pattern without a tag comes back unchanged. In the nested case only the
  // inner complete tag is replaced.
  const Case cases[] = {
      {"/data/exported_video-[FRAMENR].fit", 1, "/data/exported_video-00001.fit"},
      {"/data/exported_video-[FRAMENR].fit", 3, "/data/exported_video-00003.fit"},
      {"[FRAMENR]/f[FRAMENR].fit", 42, "00042/f00042.fit"},
      {"f[FRAMENR].fit", 100000, "f100000.fit"},
      {"plain.fit", 7, "plain.fit"},
      {"[FRAMENR[FRAMENR]]", 5, "[FRAMENR00005]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsSequenceWriter::FileNameFor(c.pattern, c.number), c.name) << c.pattern;
  }
}

class FitsExportTest : public ::testing::Test {
 protected:
  // Opens a kW x kH source recording of 4 frames; each test stops here if it cannot be written.
  void SetUp() override { ASSERT_TRUE(source_.Open(RecordingSpec(kW, kH, 4), dir_.File("source.adv"))); }

  static constexpr uint32_t kW = 7;
  static constexpr uint32_t kH = 5;
  TempDir dir_;
  Source source_;
  // Initialised from dir_, which is declared earlier and so built first; declaring pattern_ above
  // dir_ would call File on an unbuilt object.
  std::string pattern_ = dir_.File("exported_video-[FRAMENR].fit");
};

TEST_F(FitsExportTest, FitsverifyAndAstropyReadTheFrames) {
  REQUIRE_TOOL("fitsverify");
  REQUIRE_TOOL(exporttest::kSystemPython);
  AdvExportStrategyFits strategy;
  strategy.SetIdentityPixelMapping();
  // Frames 2 to 4 of the source become files 00001 to 00003.
  ASSERT_EQ(ExportRange(strategy, source_, pattern_, 2, 4), AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();
  // Output files are numbered from 1 whatever the first source frame, so exporting three frames
  // stops at 00003.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("exported_video-00004.fit")));

  std::string paths;
  std::string expected;
  for (int file = 1; file <= 3; ++file) {
    SCOPED_TRACE(file);
    const std::string path = FitsSequenceWriter::FileNameFor(pattern_, file);
    const tavrintest::ShellCommand::Output verify = tavrintest::ShellCommand::Run("fitsverify -q " + tavrintest::ShellCommand::Quoted(path));
    EXPECT_EQ(verify.status, 0) << verify.text;
    EXPECT_EQ(verify.text.rfind("verification OK", 0), 0u) << verify.text;
    paths += " " + tavrintest::ShellCommand::Quoted(path);
    // Unsigned values, 5 rows of 7. Array row 0 is what readers show at the
    // bottom (origin 'lower'): the frame's last row. Flipped, the array is
    // the frame as recorded, top row first.
    expected += "u 5 7";
    // The script prints d[::-1] flattened, the array flipped back to top row first, and that must
    // equal FramePixels in recorded order.
    for (uint16_t v : exporttest::FramePixels(kW, kH, file)) expected += " " + std::to_string(v);
    const std::vector<uint16_t> frame = exporttest::FramePixels(kW, kH, file);
    expected += "\nbottom";
    // The script's d[0], the first array row, must equal the frame's last row, kH - 1.
    for (uint32_t x = 0; x < kW; ++x) expected += " " + std::to_string(frame[(kH - 1) * kW + x]);
    // EXPTIME is a number to compute with; the rows are marked bottom-up.
    expected += "\nfloat 0.04 BOTTOM-UP\n";
  }
  // The script prints EXPTIME's Python type name, which must be float; a quoted text card would
  // not give that.
  const tavrintest::ShellCommand::Output read = tavrintest::ShellCommand::Run(
      std::string(exporttest::kSystemPython) +
      " -c \"import sys; from astropy.io import fits\n"
      "for p in sys.argv[1:]:\n"
      "  d, h = fits.getdata(p, header=True)\n"
      "  print(d.dtype.kind, d.shape[0], d.shape[1], ' '.join(str(int(v)) for v in d[::-1].flatten()))\n"
      "  print('bottom', ' '.join(str(int(v)) for v in d[0]))\n"
      "  print(type(h['EXPTIME']).__name__, h['EXPTIME'] * 1, h['ROWORDER'])\"" +
      paths);
  ASSERT_EQ(read.status, 0) << read.text;
  EXPECT_EQ(read.text, expected);
}

TEST_F(FitsExportTest, HeaderCarriesAttributesDateAndExposure) {
  AdvExportStrategyFits strategy;
  ASSERT_EQ(ExportRange(strategy, source_, pattern_, 1, 2), AdvExportStrategy::kRangeComplete);
  const std::vector<std::string> cards = Cards(ReadFileBytes(FitsSequenceWriter::FileNameFor(pattern_, 2)));
  // The 17 cards are the seven fixed size and scale cards, ROWORDER, four text cards from the
  // recording, three dates, EXPTIME and END; OBJECT shows quote doubling in a real export.
  ASSERT_EQ(cards.size(), 17u);
  EXPECT_EQ(cards[7], "ROWORDER= 'BOTTOM-UP'");
  EXPECT_EQ(cards[8], "OBJECT  = 'O''Brien'");
  EXPECT_EQ(cards[9], "TELESCOP= 'Scope 200'");
  EXPECT_EQ(cards[10], "INSTRUME= 'Test Cam'");
  EXPECT_EQ(cards[11], "OBSERVER= 'A. Observer'");
  // The second file describes the second frame, 40 ms after the first.
  EXPECT_EQ(cards[12], "DATE-OBS= '2026-03-14T21:37:05.160000'");
  // DATE-END is DATE-OBS plus the 40 ms exposure, and DATE-AVG lies halfway between.
  EXPECT_EQ(cards[13], "DATE-END= '2026-03-14T21:37:05.200000'");
  EXPECT_EQ(cards[14], "DATE-AVG= '2026-03-14T21:37:05.180000'");
  EXPECT_EQ(cards[15], "EXPTIME =          0.040000000 /");
  EXPECT_EQ(cards[16], "END");
}

// DATE-OBS, DATE-END, DATE-AVG and EXPTIME of frames with chosen start and
// mid-exposure times and exposures, in files of a recording without any
// metadata; astropy reads the three dates as UTC times the frame's own
// nanoseconds apart (to within the microsecond rounding).
TEST(FitsExportDates, DateAndExposureTexts) {
  REQUIRE_TOOL(exporttest::kSystemPython);
  struct Case {
    int64_t start;
    int64_t mid;
    uint32_t exposure;
    std::string date;
    std::string end;
    std::string average;
    std::string exptime;
  };
  constexpr int64_t kSecond = 1'000'000'000;
  constexpr int64_t kOccultation = 511'220'225'156'823'400;  // 2026-03-14 21:37:05.1568234
  constexpr int64_t kYear2148 = 4'354'819'200 * kSecond;      // 2148-01-01 00:00:00
  // Timestamps are nanoseconds from the epoch that start 0 prints, and each date is rounded to the
  // nearest microsecond. DATE-END is start plus exposure: in the second row .1568234 s + 33.3335
  // ms = .1901569 s, written .190157. DATE-AVG comes from the mid timestamp, as the eighth row
  // shows by printing a second before its start. A mid of 0 means none, so no DATE-AVG, while a
  // start of 0 still gives DATE-OBS. A start of -1 ns rounds to the epoch. For INT64_MAX the end
  // would pass the largest timestamp, so DATE-END is left out.
  const Case cases[] = {
      {0, 20'000'000, 40'000'000, "'2010-01-01T00:00:00.000000'", "'2010-01-01T00:00:00.040000'",
       "'2010-01-01T00:00:00.020000'", "         0.040000000 /"},
      // To the microsecond, rounded: .1568234 s is written .156823, the
      // end 33.3335 ms later rounds up.
      {kOccultation, kOccultation + 16'666'750, 33'333'500, "'2026-03-14T21:37:05.156823'",
       "'2026-03-14T21:37:05.190157'", "'2026-03-14T21:37:05.173490'", "         0.033333500 /"},
      // Rounding carries into the next day; no mid-exposure time: no DATE-AVG.
      {68'169'599 * kSecond + 999'999'500, 0, 1'500'000'000, "'2012-02-29T00:00:00.000000'",
       "'2012-02-29T00:00:01.500000'", "<absent>", "         1.500000000 /"},
      {1'546'297'199 * kSecond + 999'999'000, 1'546'297'199 * kSecond + 999'999'000, 1,
       "'2058-12-31T22:59:59.999999'", "'2058-12-31T22:59:59.999999'", "'2058-12-31T22:59:59.999999'",
       "         0.000000001 /"},
      // Past 2058 and before 2010 the calendar goes on.
      {1'546'297'199 * kSecond + 900'000'000, 0, 200'000'000, "'2058-12-31T22:59:59.900000'",
       "'2058-12-31T23:00:00.100000'", "<absent>", "         0.200000000 /"},
      {1'546'297'200 * kSecond, 1'546'297'200 * kSecond, 0, "'2058-12-31T23:00:00.000000'",
       "'2058-12-31T23:00:00.000000'", "'2058-12-31T23:00:00.000000'", "         0.000000000 /"},
      {-1, 5, 4'294'967'295u, "'2010-01-01T00:00:00.000000'", "'2010-01-01T00:00:04.294967'",
       "'2010-01-01T00:00:00.000000'", "         4.294967295 /"},
      {-315'619'200'000'000'001, -315'619'201'000'000'000, 2'000'000'000, "'2000-01-01T00:00:00.000000'",
       "'2000-01-01T00:00:02.000000'", "'1999-12-31T23:59:59.000000'", "         2.000000000 /"},
      // A carry into the next year, past 2100, read by astropy below.
      {kYear2148 - 500, kYear2148 + 20'000'000, 40'000'000, "'2148-01-01T00:00:00.000000'",
       "'2148-01-01T00:00:00.040000'", "'2148-01-01T00:00:00.020000'", "         0.040000000 /"},
      // The last timestamp: the end, past it, has no date.
      {INT64_MAX, INT64_MAX, 1, "'2302-04-12T23:47:16.854776'", "<absent>", "'2302-04-12T23:47:16.854776'",
       "         0.000000001 /"},
  };
  TempDir dir;
  // One frame per case; the timestamps and exposures are set in the description before the file is
  // written, and clearing the system metadata leaves no text cards.
  exporttest::AdvFileSpec description = RecordingSpec(2, 2, static_cast<int>(std::size(cases)));
  description.systemMetadata.clear();
  for (size_t i = 0; i < std::size(cases); ++i) {
    description.frames[i].startTimestamp = cases[i].start;
    description.frames[i].midTimestamp = cases[i].mid;
    description.frames[i].exposure = cases[i].exposure;
  }
  Source source;
  ASSERT_TRUE(source.Open(description, dir.File("dates.adv")));
  AdvExportStrategyFits strategy;
  const std::string pattern = dir.File("d[FRAMENR].fit");
  ASSERT_EQ(ExportRange(strategy, source, pattern, 1, static_cast<uint32_t>(std::size(cases))),
            AdvExportStrategy::kRangeComplete);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> cards = Cards(ReadFileBytes(FitsSequenceWriter::FileNameFor(pattern, int64_t(i) + 1)));
    EXPECT_EQ(CardValue(cards, "DATE-OBS"), cases[i].date);
    EXPECT_EQ(CardValue(cards, "DATE-END"), cases[i].end);
    EXPECT_EQ(CardValue(cards, "DATE-AVG"), cases[i].average);
    EXPECT_EQ(CardValue(cards, "EXPTIME"), cases[i].exptime);
    // Without metadata: the eight fixed cards, the dates there are, EXPTIME, END.
    const size_t dates = (cases[i].date != "<absent>") + (cases[i].end != "<absent>") + (cases[i].average != "<absent>");
    EXPECT_EQ(cards.size(), 10u + dates);
  }

  // The second case through astropy: the times parse as UTC, DATE-END lies
  // the exposure after DATE-OBS and DATE-AVG half of it, to the microsecond.
  const tavrintest::ShellCommand::Output read = tavrintest::ShellCommand::Run(
      std::string(exporttest::kSystemPython) +
      " -c \"import sys, warnings; from astropy.io import fits; from astropy.time import Time\n"
      // An old leap-second table only warns; the dates are after its last entry.
      "warnings.simplefilter('ignore')\n"
      "h = fits.getheader(sys.argv[1])\n"
      "t = {k: Time(h[k], format='isot', scale='utc', precision=6) for k in ('DATE-OBS', 'DATE-END', 'DATE-AVG')}\n"
      "print(t['DATE-OBS'].isot, round((t['DATE-END'] - t['DATE-OBS']).sec * 1e6),"
      " round((t['DATE-AVG'] - t['DATE-OBS']).sec * 1e6))\" " +
      tavrintest::ShellCommand::Quoted(FitsSequenceWriter::FileNameFor(pattern, 2)));
  ASSERT_EQ(read.status, 0) << read.text;
  // 33334 and 16667 are taken from the rounded dates: .190157 - .156823 and .173490 - .156823, in
  // microseconds.
  EXPECT_EQ(read.text, "2026-03-14T21:37:05.156823 33334 16667\n");

  // Past 2058 astropy reads the date as the day it is: MJD 105600 is
  // 2148-01-01, counted by astropy from 1858-11-17, not by this program.
  const tavrintest::ShellCommand::Output late = tavrintest::ShellCommand::Run(
      std::string(exporttest::kSystemPython) +
      " -c \"import sys, warnings; from astropy.io import fits; from astropy.time import Time\n"
      "warnings.simplefilter('ignore')\n"
      "t = Time(fits.getheader(sys.argv[1])['DATE-OBS'], format='isot', scale='utc', precision=6)\n"
      "print(t.isot, t.mjd)\" " +
      tavrintest::ShellCommand::Quoted(FitsSequenceWriter::FileNameFor(pattern, 9)));
  ASSERT_EQ(late.status, 0) << late.text;
  EXPECT_EQ(late.text, "2148-01-01T00:00:00.000000 105600.0\n");
  // cfitsio's checker takes the dates before 2010 and past 2058 as dates.
  if (tavrintest::ShellCommand::Available("fitsverify")) {
    // Files 7 to 10 hold the cases with negative, far-future and largest timestamps.
    for (const int64_t file : {7, 8, 9, 10}) {
      const tavrintest::ShellCommand::Output verify = tavrintest::ShellCommand::Run(
          "fitsverify -q " + tavrintest::ShellCommand::Quoted(FitsSequenceWriter::FileNameFor(pattern, file)));
      EXPECT_EQ(verify.text.rfind("verification OK", 0), 0u) << file << ": " << verify.text;
    }
  }
}

TEST_F(FitsExportTest, WriteFailureBecomesAFailureCodeWithTheFitsText) {
  AdvExportStrategyFits strategy;
  const std::string pattern = dir_.File("missing/f-[FRAMENR].fit");
  // Start returns 0 because the missing folder is only met when the first frame's file is opened.
  ASSERT_EQ(strategy.Start(*source_.recording, pattern, 1, 4, nullptr, 1), 0);
  EXPECT_EQ(strategy.ExportNextFrame(), AdvExportStrategy::kFail);
  EXPECT_EQ(strategy.LastErrorText().rfind("Failed to open FITS file for writing.", 0), 0u) << strategy.LastErrorText();
  // The series has ended: no further frame is written.
  std::filesystem::create_directories(dir_.File("missing"));
  // After a failure the strategy answers further calls with a negative code, even though the
  // folder now exists.
  EXPECT_LT(strategy.ExportNextFrame(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing/f-00002.fit")));
}

TEST_F(FitsExportTest, PatternThatNamesTheSourceIsRefusedBeforeWriting) {
  TempDir dir;
  Source numbered;
  ASSERT_TRUE(numbered.Open(RecordingSpec(3, 2, 4), dir.File("take-00003.adv")));
  const std::vector<uint8_t> before = ReadFileBytes(numbered.path);
  AdvExportStrategyFits strategy;
  // The source is named as frame 3 of the pattern, so writing frames 1 to 4 would overwrite it.
  // Start returns kAccessDenied before any file is written, which the missing first file and the
  // unchanged source bytes confirm.
  EXPECT_EQ(strategy.Start(*numbered.recording, dir.File("take-[FRAMENR].adv"), 1, 4,
                           nullptr, 1),
            AdvExportStrategy::kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(dir.File("take-00001.adv")));
  EXPECT_EQ(ReadFileBytes(numbered.path), before);
}

}  // namespace

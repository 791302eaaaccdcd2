/*
 * Tests the Lag1 frame codec. Lag1Compressor states made for a grid encode frames and decode
 * single frames or pairs, lag1::ProbabilityCoder scales counts to frequencies summing to 2^20,
 * lag1::ReadTable parses the frequency table, and lag1::RangeEncode codes words against a coding
 * table. Payloads appear in three forms: eight zero bytes followed by the little-endian words, a
 * one-symbol table alone, or a table followed by range-coded bytes. Decodes read exact-size heap
 * copies into grids pre-filled with 0xABCD, so untouched words and reads past the end both show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lag1_compressor.h"
#include "lag1_probability_coder.h"
#include "lag1_range_coder.h"

namespace libtavrinfile {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// The total every frequency table sums to: the model tests require the cumulative sum to end
// exactly here, and ReadTable refuses tables that miss it by one unit either way.
constexpr uint32_t kTotal = uint32_t{1} << 20;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  // Reads two hex digits every three characters, so bytes must be separated by single spaces: "0A
  // FF" gives {0x0A, 0xFF}. A lone trailing digit is skipped by the i + 1 < size condition.
  for (size_t i = 0; i + 1 < hex.size(); i += 3) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Records a non-fatal test failure when Create refuses the grid; the pointer is returned either
// way.
std::unique_ptr<Lag1Compressor> MakeState(int32_t wordsPerRow, int32_t rows) {
  auto state = Lag1Compressor::Create(wordsPerRow, rows);
  EXPECT_NE(state, nullptr);
  return state;
}

// A fresh state per call, so each encoding starts from no earlier frame; the span's bytes are
// copied into a vector before the state goes out of scope.
Bytes Encode(const Words& words, int32_t wordsPerRow, int32_t rows) {
  auto state = MakeState(wordsPerRow, rows);
  const auto payload = state->EncodeFrame(words.data());
  return Bytes(payload.begin(), payload.end());
}

// Decodes from a heap copy of exactly the payload's size, so that a read past
// its end is caught by the address sanitizer.
bool Decode(const Bytes& payload, int32_t wordsPerRow, int32_t rows, Words& words) {
  auto state = MakeState(wordsPerRow, rows);
  // At least one byte is allocated so the buffer is never of zero size; an empty payload is passed
  // as nullptr with length 0 instead of this buffer.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(payload.size(), 1)]);
  std::copy(payload.begin(), payload.end(), exact.get());
  // The 0xABCD fill lets tests tell whether a decode wrote the words: failing decodes must leave
  // every word at 0xABCD.
  words.assign(state->wordCount(), 0xABCD);
  return state->DecodeFrame(payload.empty() ? nullptr : exact.get(), payload.size(), words.data());
}

// The raw form begins with eight zero bytes; a payload shorter than eight bytes never has the
// marker.
bool HasRawMarker(const Bytes& payload) {
  return payload.size() >= 8 && std::all_of(payload.begin(), payload.begin() + 8, [](uint8_t b) { return b == 0; });
}

// Raw form is the marker plus two bytes per word, e.g. 8 + 8192 = 8200 bytes for a 64 x 64 frame.
bool IsRawForm(const Bytes& payload, size_t wordCount) {
  return payload.size() == 2 * wordCount + 8 && HasRawMarker(payload);
}

// Writes frequencies in the table's bit layout: least significant bit first,
// each in as many bits as the values 1, 2, 4, ... up to a limit that starts at
// 2^19 and then is the highest power of two of the previous frequency; no
// bits once that limit is 1.
Bytes MakeTable(const std::vector<uint16_t>& symbols, const std::vector<uint32_t>& frequencies) {
  // Layout: the symbol count minus one in two little-endian bytes, each symbol in two
  // little-endian bytes, then the packed frequency bits. For 655360, 262144, 131072 the widths are
  // 20 (limit 2^19), 20 (2^19 is the highest power in 655360) and 19 (2^18 in 262144). That makes
  // 59 bits in 8 bytes and 16 bytes in all, the length ReadTable reports for the Valid case.
  Bytes table;
  const auto countMinusOne = static_cast<uint16_t>(symbols.size() - 1);
  table.push_back(static_cast<uint8_t>(countMinusOne));
  table.push_back(static_cast<uint8_t>(countMinusOne >> 8));
  for (uint16_t s : symbols) {
    table.push_back(static_cast<uint8_t>(s));
    table.push_back(static_cast<uint8_t>(s >> 8));
  }
  std::vector<bool> bits;
  uint32_t limit = kTotal / 2;
  for (uint32_t f : frequencies) {
    // A previous frequency of 0 or 1 leaves the limit at 1, so every later frequency is written
    // with no bits at all.
    if (limit <= 1) break;
    for (uint32_t value = 1; value <= limit; value <<= 1) bits.push_back((f & value) != 0);
    limit = 1;
    while (limit * 2 <= f) limit *= 2;
  }
  // Bit i goes to bit i % 8 of the i / 8-th byte after the symbols. A zero byte is started every
  // eight bits, so the last byte is padded with zeros.
  for (size_t i = 0; i < bits.size(); ++i) {
    if (i % 8 == 0) table.push_back(0);
    if (bits[i]) table.back() |= static_cast<uint8_t>(1u << (i % 8));
  }
  return table;
}

// Concatenates the pattern `times` times: Repeat({1, 2}, 3) is 1 2 1 2 1 2.
Words Repeat(std::initializer_list<uint16_t> pattern, size_t times) {
  Words words;
  for (size_t i = 0; i < times; ++i) words.insert(words.end(), pattern);
  return words;
}

// ---- Payloads fixed by the format ------------------------------------------

struct KnownPayload {
  const char* name;
  int32_t wordsPerRow;
  int32_t rows;
  Words words;
  const char* payloadHex;
};

void PrintTo(const KnownPayload& c, std::ostream* os) { *os << c.name; }

class KnownPayloadTest : public testing::TestWithParam<KnownPayload> {};

// The decode starts from the expected bytes, not from the encoder's output, so decoding is checked
// against the format itself.
TEST_P(KnownPayloadTest, EncodesToExactBytesAndDecodesBack) {
  const KnownPayload& c = GetParam();
  const Bytes expected = FromHex(c.payloadHex);
  EXPECT_EQ(Encode(c.words, c.wordsPerRow, c.rows), expected);
  Words decoded;
  ASSERT_TRUE(Decode(expected, c.wordsPerRow, c.rows, decoded));
  EXPECT_EQ(decoded, c.words);
}

// Constant frames of 64 or 15 words are stored as a one-symbol table of four bytes, which is below
// their 128 or 30 bytes of words. For one or two words four bytes is not below 2 or 4, so the raw
// form is used instead.
INSTANTIATE_TEST_SUITE_P(
    Lag1, KnownPayloadTest,
    testing::Values(
        // Counts 40, 16, 8: frequencies 655360, 262144, 131072 stored in 20, 20
        // and 19 bits, then 14 range-coded bytes.
        KnownPayload{"ThreeSymbols", 8, 8, Repeat({100, 100, 200, 100, 300, 100, 200, 100}, 8),
                     "02 00 64 00 C8 00 2C 01 00 00 0A 00 40 00 00 02 26 76 AF 9B F0 DD B9 FD 6C F8 37 F0 00 00"},
        KnownPayload{"AllZero", 16, 4, Words(64, 0), "00 00 00 00"},
        KnownPayload{"AllSame", 5, 3, Words(15, 1234), "00 00 D2 04"},
        // A constant frame of one or two words is not shorter than its words.
        KnownPayload{"ConstantSingleWord", 1, 1, Words(1, 1234), "00 00 00 00 00 00 00 00 D2 04"},
        KnownPayload{"ConstantTwoWords", 2, 1, Words(2, 7), "00 00 00 00 00 00 00 00 07 00 07 00"}),
    [](const testing::TestParamInfo<KnownPayload>& info) { return info.param.name; });

// ---- Model ---------------------------------------------------------------------

struct ModelCase {
  const char* name;
  // (symbol, count) in any order.
  std::vector<std::pair<uint16_t, uint32_t>> counts;
  // Expected frequency of each symbol.
  std::map<uint16_t, uint32_t> frequencies;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class ModelTest : public testing::TestWithParam<ModelCase> {};

// Words are shuffled with a fixed seed so the result cannot depend on input order. Each symbol's
// coding-table entry must carry the same frequency and, as cumulative, the sum of the frequencies
// listed before it.
TEST_P(ModelTest, ScalesCountsToTheTotalInNonIncreasingOrder) {
  const ModelCase& c = GetParam();
  Words words;
  for (auto [symbol, count] : c.counts) words.insert(words.end(), count, symbol);
  std::mt19937 rng(7);
  std::shuffle(words.begin(), words.end(), rng);

  auto model = lag1::ProbabilityCoder::Create();
  ASSERT_NE(model, nullptr);
  model->BuildModel(words.data(), words.size());

  std::map<uint16_t, uint32_t> frequencies;
  uint32_t previous = kTotal;
  uint32_t cumulative = 0;
  for (const lag1::SymbolFrequency& s : model->symbols()) {
    EXPECT_LE(s.frequency, previous) << "symbol " << s.symbol;
    previous = s.frequency;
    const lag1::CodingEntry entry = model->codingTable()[s.symbol];
    EXPECT_EQ(entry.frequency, s.frequency);
    EXPECT_EQ(entry.cumulative, cumulative);
    cumulative += s.frequency;
    frequencies[static_cast<uint16_t>(s.symbol)] = s.frequency;
  }
  EXPECT_EQ(cumulative, kTotal);
  EXPECT_EQ(frequencies, c.frequencies);
}

// ExactScaling has 64 words, so each count is scaled by 2^20 / 64 = 16384: 40 becomes 655360, 16
// becomes 262144 and 8 becomes 131072.
INSTANTIATE_TEST_SUITE_P(
    Lag1, ModelTest,
    testing::Values(
        ModelCase{"ExactScaling", {{100, 40}, {200, 16}, {300, 8}}, {{100, 655360}, {200, 262144}, {300, 131072}}},
        // 3 x 349525 = 2^20 - 1: the first entry takes the missing unit.
        ModelCase{"DeficitToFirst", {{5, 1}, {6, 1}, {7, 1}}, {{5, 349526}, {6, 349525}, {7, 349525}}},
        // 9 x 116508 = 2^20 - 4: the first four entries take one unit each.
        ModelCase{"DeficitOverSeveral",
                  {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
                  {{1, 116509}, {2, 116509}, {3, 116509}, {4, 116509}, {5, 116508}, {6, 116508}, {7, 116508}, {8, 116508},
                   {9, 116508}}},
        // 7 x 149797 = 2^20 + 3: the last three entries give one unit each.
        ModelCase{"ExcessFromTail",
                  {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}},
                  {{1, 149797}, {2, 149797}, {3, 149797}, {4, 149797}, {5, 149796}, {6, 149796}, {7, 149796}}},
        // 3 x 314573 + 104858 = 2^20 + 1: only the last entry gives.
        ModelCase{"ExcessSingleUnit", {{1, 3}, {2, 3}, {3, 3}, {4, 1}}, {{1, 314573}, {2, 314573}, {3, 314573}, {4, 104857}}},
        // 2^21 words: 1048565 + 5 x 2 + 8 x 1 = 2^20 + 7. The first pass skips
        // the eight 1s and takes one unit from each 2 and from the first entry;
        // the second pass skips down to the first entry, which gives the last.
        ModelCase{"ExcessOverPassesSkippingOnes",
                  {{9, 2097129}, {100, 3}, {101, 3}, {102, 3}, {103, 3}, {104, 3},
                   {200, 1}, {201, 1}, {202, 1}, {203, 1}, {204, 1}, {205, 1}, {206, 1}, {207, 1}},
                  {{9, 1048563}, {100, 1}, {101, 1}, {102, 1}, {103, 1}, {104, 1},
                   {200, 1}, {201, 1}, {202, 1}, {203, 1}, {204, 1}, {205, 1}, {206, 1}, {207, 1}}}),
    [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

TEST(Lag1Model, ReusedModelForgetsThePreviousFrame) {
  auto model = lag1::ProbabilityCoder::Create();
  ASSERT_NE(model, nullptr);
  const Words first = Repeat({1, 2, 3, 4, 5}, 100);
  const Words second = Repeat({9, 9, 8}, 30);
  model->BuildModel(first.data(), first.size());
  model->BuildModel(second.data(), second.size());
  // The second frame has 60 nines and 30 eights in 90 words. 2^20 x 60 / 90 = 699050.67 and 2^20 x
  // 30 / 90 = 349525.33 round down to a sum one short of 2^20, and the first entry takes the
  // missing unit: 699051. Only two symbols remain, so none of the first frame's five survive the
  // rebuild.
  ASSERT_EQ(model->symbolCount(), 2);
  EXPECT_EQ(model->symbols()[0].symbol, 9u);
  EXPECT_EQ(model->symbols()[0].frequency, 699051u);
  EXPECT_EQ(model->symbols()[1].frequency, 349525u);
}

// ---- Frequency table -------------------------------------------------------------

TEST(Lag1Table, TwoEqualSymbolsTakeTwentyBitsEach) {
  // Two symbols of 32 words each: both frequencies are 2^19 and take 20 bits, 40 bits in 5 bytes,
  // so the table is 2 + 4 + 5 = 11 bytes.
  const Words words = Repeat({500, 600}, 32);
  const Bytes payload = Encode(words, 8, 8);
  auto model = std::make_unique<lag1::DecodingModel>();
  ASSERT_EQ(lag1::ReadTable(payload.data(), payload.size(), *model), 11);
  ASSERT_EQ(model->symbolCount, 2);
  EXPECT_EQ(std::set<uint16_t>(model->symbols.begin(), model->symbols.begin() + 2), (std::set<uint16_t>{500, 600}));
  EXPECT_EQ(model->cumulative[1], 524288u);
  EXPECT_EQ(model->cumulative[2], kTotal);
  // Equal frequencies may be stored in either order, so the expected bytes are built in the order
  // the decoder read them back.
  const Bytes expectedTable = MakeTable({model->symbols[0], model->symbols[1]}, {524288, 524288});
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 11), expectedTable);
}

TEST(Lag1Table, FrequenciesAfterAOneTakeNoBits) {
  // 2^20 words: counts are frequencies. f0 takes 20 bits, f1 = 1 takes 20
  // bits, and the two 1s after it none: 2 + 8 + 5 bytes.
  Words words(kTotal, 40000);
  words[10] = 1;
  words[5000] = 2;
  words[kTotal - 1] = 3;
  const Bytes payload = Encode(words, 1024, 1024);
  auto model = std::make_unique<lag1::DecodingModel>();
  ASSERT_EQ(lag1::ReadTable(payload.data(), payload.size(), *model), 15);
  // The three single occurrences leave 40000 with 2^20 - 3 of the 2^20 words, which is also its
  // frequency and so cumulative[1].
  EXPECT_EQ(model->cumulative[1], kTotal - 3);
  Words decoded;
  ASSERT_TRUE(Decode(payload, 1024, 1024, decoded));
  EXPECT_EQ(decoded, words);
}

struct TableCase {
  const char* name;
  Bytes table;
  int64_t expectedLength;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class ReadTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(ReadTableTest, ReturnsLengthOrMinusOne) {
  const TableCase& c = GetParam();
  auto model = std::make_unique<lag1::DecodingModel>();
  // ReadTable returns the table's length in bytes or -1; the copy has one spare byte so that it is
  // never empty.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[c.table.size() + 1]);
  std::copy(c.table.begin(), c.table.end(), exact.get());
  EXPECT_EQ(lag1::ReadTable(exact.get(), c.table.size(), *model), c.expectedLength);
}

// 4098 entries, all of symbol 1: 4097 frequencies of 2^20 - 1, then one of 4097. After the first,
// each takes 20 bits, since the highest power of two in 2^20 - 1 is 2^19.
Bytes WrappingTable() {
  std::vector<uint32_t> frequencies(4097, kTotal - 1);
  frequencies.push_back(4097);
  return MakeTable(std::vector<uint16_t>(frequencies.size(), 1), frequencies);
}

// Drops the last `drop` bytes. Cutting 1 byte of the 16-byte Valid table removes frequency bits;
// cutting 10 leaves only the count and two of the three symbols.
Bytes Truncated(Bytes bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// SingleSymbol is a one-symbol table with no frequency bits, 4 bytes. ZeroFrequency sums to 2^20
// yet is refused for its zero entry. CountOnly claims 65536 symbols and holds none. A single byte
// cannot hold the two-byte count.
INSTANTIATE_TEST_SUITE_P(
    Lag1, ReadTableTest,
    testing::Values(
        TableCase{"Valid", MakeTable({1, 2, 3}, {655360, 262144, 131072}), 16},
        TableCase{"SingleSymbol", FromHex("00 00 D2 04"), 4},
        TableCase{"SumOneShort", MakeTable({1, 2}, {524288, 524287}), -1},
        TableCase{"SumOneOver", MakeTable({1, 2}, {524288, 524289}), -1},
        TableCase{"ZeroFrequency", MakeTable({1, 2, 3}, {kTotal - 1, 0, 1}), -1},
        // 4097 x (2^20 - 1) + 4097 = 2^32 + 2^20: a 32-bit running total
        // wraps to exactly 2^20 unless it is checked on the way.
        TableCase{"TotalWrappingTo2Pow20", WrappingTable(), -1},
        TableCase{"FrequencyBitsCut", Truncated(MakeTable({1, 2, 3}, {655360, 262144, 131072}), 1), -1},
        TableCase{"SymbolsCut", Truncated(MakeTable({1, 2, 3}, {655360, 262144, 131072}), 10), -1},
        TableCase{"CountOnly", FromHex("FF FF"), -1},
        TableCase{"SingleByte", FromHex("00"), -1},
        TableCase{"Empty", Bytes{}, -1}),
    [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// ---- Round trips -----------------------------------------------------------------

Words StarLikeFrame(int32_t width, int32_t height, uint32_t seed, int stars = 60) {
  // A sky-like frame: a background of 1800 rising by 0.5 per column and 0.3 per row, with Gaussian
  // noise of standard deviation 25. On top are `stars` Gaussian spots, each drawn within 6 pixels
  // of a random centre.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 25.0);
  std::vector<double> image(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image[static_cast<size_t>(y) * width + x] = 1800.0 + 0.5 * x + 0.3 * y + noise(rng);
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int star = 0; star < stars; ++star) {
    const double cx = unit(rng) * width;
    const double cy = unit(rng) * height;
    // The first four stars peak at 200000, above 65535, so their cores saturate at the clamp
    // below; the rest peak between 300 and 20300.
    const double peak = star < 4 ? 200000.0 : 300.0 + 20000.0 * unit(rng) * unit(rng);
    for (int32_t y = std::max(0, static_cast<int32_t>(cy) - 6); y < std::min(height, static_cast<int32_t>(cy) + 7); ++y) {
      for (int32_t x = std::max(0, static_cast<int32_t>(cx) - 6); x < std::min(width, static_cast<int32_t>(cx) + 7); ++x) {
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        image[static_cast<size_t>(y) * width + x] += peak * std::exp(-r2 / 3.0);
      }
    }
  }
  Words words(image.size());
  std::transform(image.begin(), image.end(), words.begin(),
                 [](double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0)); });
  return words;
}

Words Noise(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  Words words(count);
  for (auto& w : words) w = static_cast<uint16_t>(rng());
  return words;
}

// Every value once (the rest of the frame one dominant value), shuffled.
Words AllSymbolsSkewed(size_t count) {
  // The first 65536 words take each value once before the shuffle, so count must be at least 65536
  // (1024 x 1024 here). The value 1000 then appears count - 65535 times.
  Words words(count, 1000);
  std::iota(words.begin(), words.begin() + 65536, uint16_t{0});
  std::mt19937 rng(3);
  std::shuffle(words.begin(), words.end(), rng);
  return words;
}

Words AllSymbolsEvenly(size_t count) {
  // Word i is i modulo 65536 through the cast, so a 256 x 256 frame holds every value once and 512
  // x 256 holds every value twice.
  Words words(count);
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(i);
  std::mt19937 rng(4);
  std::shuffle(words.begin(), words.end(), rng);
  return words;
}

// A dominant symbol and a rare one coded at the top of the interval: the low
// register runs into the carry bit at a good share of the renormalisations.
Words RareOnTop(size_t count, uint32_t rareEvery, uint32_t seed) {
  std::mt19937 rng(seed);
  Words words(count);
  // Symbol 2 about once in rareEvery words, symbol 1 otherwise.
  for (auto& w : words) w = rng() % rareEvery == 0 ? 2 : 1;
  return words;
}

// Three symbols of equal frequency in runs of 1 to 40. With seeds 1 and 3 in
// a 640 x 480 frame, carries ripple through dozens of runs of 0xFF bytes, up
// to 24 bytes long.
Words RunsOfThreeSymbols(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  Words words(count);
  size_t i = 0;
  while (i < count) {
    const auto symbol = static_cast<uint16_t>(rng() % 3);
    // Runs of 1 to 40 words; the last run is cut at count.
    const size_t run = 1 + rng() % 40;
    for (size_t k = 0; k < run && i < count; ++k) words[i++] = symbol;
  }
  return words;
}

Words ExtremeValues(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  Words words(count);
  // Only the four extreme values of the 16-bit range, chosen uniformly.
  for (auto& w : words) w = std::array<uint16_t, 4>{0, 1, 65534, 65535}[rng() % 4];
  return words;
}

// Geometric-like spread over a few hundred symbols with a long tail of
// symbols of frequency 1 to 3, which the decoder finds by scanning.
Words LongTail(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::geometric_distribution<int> spread(0.02);
  Words words(count);
  // Symbols step by 3 from 30000. With p = 0.02 most offsets are small, and the geometric tail
  // gives rare far symbols.
  for (auto& w : words) w = static_cast<uint16_t>(30000 + std::min(spread(rng), 20000) * 3);
  return words;
}

struct RoundTripCase {
  const char* name;
  int32_t wordsPerRow;
  int32_t rows;
  std::function<Words(size_t)> make;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, DecodesWhatWasEncodedWithinTheSizeBound) {
  const RoundTripCase& c = GetParam();
  auto state = MakeState(c.wordsPerRow, c.rows);
  const size_t count = state->wordCount();
  const Words words = c.make(count);
  ASSERT_EQ(words.size(), count);

  const auto span = state->EncodeFrame(words.data());
  const Bytes payload(span.begin(), span.end());
  // The raw form's 2 x count + 8 bytes is the ceiling, and any other form must be strictly below
  // the 2 x count bytes of the words. For 320 x 240 that is 76800 words: at most 153608 bytes, and
  // below 153600 unless raw.
  ASSERT_LE(payload.size(), 2 * count + 8);
  if (!IsRawForm(payload, count)) {
    EXPECT_LT(payload.size(), 2 * count);
  }

  Words decoded;
  ASSERT_TRUE(Decode(payload, c.wordsPerRow, c.rows, decoded));
  EXPECT_EQ(decoded, words);
}

INSTANTIATE_TEST_SUITE_P(
    Lag1, RoundTripTest,
    testing::Values(
        RoundTripCase{"StarField", 320, 240, [](size_t) { return StarLikeFrame(320, 240, 1); }},
        RoundTripCase{"StarFieldSingleRow", 4000, 1, [](size_t) { return StarLikeFrame(4000, 1, 2); }},
        RoundTripCase{"StarFieldSingleColumn", 1, 4000, [](size_t) { return StarLikeFrame(1, 4000, 3); }},
        RoundTripCase{"AllSymbolsSkewed", 1024, 1024, AllSymbolsSkewed},
        RoundTripCase{"AllSymbolsOnce", 256, 256, AllSymbolsEvenly},
        RoundTripCase{"AllSymbolsTwice", 512, 256, AllSymbolsEvenly},
        RoundTripCase{"Noise", 64, 64, [](size_t n) { return Noise(n, 5); }},
        RoundTripCase{"NoiseSingleWord", 1, 1, [](size_t n) { return Noise(n, 6); }},
        RoundTripCase{"ConstantThreeWords", 3, 1, [](size_t n) { return Words(n, 65535); }},
        RoundTripCase{"TwoSymbolsThreeWords", 3, 1, [](size_t) { return Words{1, 2, 1}; }},
        RoundTripCase{"ExtremeValues", 100, 100, [](size_t n) { return ExtremeValues(n, 8); }},
        RoundTripCase{"RareOnTopSkew2", 640, 480, [](size_t n) { return RareOnTop(n, 2, 9); }},
        RoundTripCase{"RareOnTopSkew50", 640, 480, [](size_t n) { return RareOnTop(n, 50, 10); }},
        RoundTripCase{"CarryThroughFFRuns1", 640, 480, [](size_t n) { return RunsOfThreeSymbols(n, 1); }},
        RoundTripCase{"CarryThroughFFRuns3", 640, 480, [](size_t n) { return RunsOfThreeSymbols(n, 3); }},
        RoundTripCase{"LongTail", 640, 480, [](size_t n) { return LongTail(n, 12); }}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// One state alternates star frames (odd seeds) and long-tail frames (even seeds). Each payload
// must equal a fresh state's, and the same state must decode it back.
TEST(Lag1RoundTrip, ReusedStateCodesEachFrameAsAFreshOne) {
  auto reused = MakeState(320, 240);
  for (uint32_t seed = 20; seed < 24; ++seed) {
    const Words words = seed % 2 ? StarLikeFrame(320, 240, seed) : LongTail(320 * 240, seed);
    const auto span = reused->EncodeFrame(words.data());
    const Bytes payload(span.begin(), span.end());
    EXPECT_EQ(payload, Encode(words, 320, 240)) << "seed " << seed;
    Words decoded(words.size());
    ASSERT_TRUE(reused->DecodeFrame(payload.data(), payload.size(), decoded.data()));
    EXPECT_EQ(decoded, words) << "seed " << seed;
  }
}

TEST(Lag1RoundTrip, NoiseIsStoredRawAndRecognised) {
  const Words words = Noise(64 * 64, 13);
  const Bytes payload = Encode(words, 64, 64);
  ASSERT_TRUE(IsRawForm(payload, words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    // Raw words are little-endian from byte 8: word i is byte 8 + 2i plus byte 9 + 2i shifted up
    // by eight.
    ASSERT_EQ(payload[8 + 2 * i] | payload[9 + 2 * i] << 8, words[i]) << "word " << i;
  }
  Words decoded;
  ASSERT_TRUE(Decode(payload, 64, 64, decoded));
  EXPECT_EQ(decoded, words);
}

// Equal frequencies may come in any order; the stored table decides.
TEST(Lag1RoundTrip, DecoderFollowsTheStoredOrderOfEqualFrequencies) {
  // A 320-word frame, decoded as 16 x 20. The frequencies are set by hand rather than from the
  // counts, since any complete table codes the words. The two orders of the equal 393216 entries
  // give different coding tables, and each payload must decode.
  const Words words = Repeat({7, 9, 9, 7, 7, 9, 5, 9}, 40);  // 5 x 40, 7 x 120, 9 x 120
  for (const std::vector<uint16_t>& order : {std::vector<uint16_t>{7, 9, 5}, std::vector<uint16_t>{9, 7, 5}}) {
    const std::vector<uint32_t> frequencies{393216, 393216, 262144};
    std::vector<lag1::CodingEntry> coding(65536);
    uint32_t cumulative = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      coding[order[k]] = {frequencies[k], cumulative};
      cumulative += frequencies[k];
    }
    Bytes payload = MakeTable(order, frequencies);
    const size_t tableSize = payload.size();
    payload.resize(tableSize + 2 * words.size());
    // Range-codes into the payload after the table, with room for two bytes per word; the returned
    // count of coded bytes sets the payload's final length.
    const auto coded =
        lag1::RangeEncode(words.data(), words.size(), coding.data(), payload.data(), tableSize, 2 * words.size());
    ASSERT_TRUE(coded.has_value());
    payload.resize(tableSize + *coded);
    Words decoded;
    ASSERT_TRUE(Decode(payload, 16, 20, decoded));
    EXPECT_EQ(decoded, words);
  }
}

// ---- Creation --------------------------------------------------------------------

TEST(Lag1Create, RefusesEmptyAndOversizedGrids) {
  // Zero or negative sides are refused, as are grids over 2^28 words: 65536 x 8192 is 2^29 and
  // INT32_MAX squared is far beyond it. 16384 x 16384 is exactly 2^28 and is accepted.
  EXPECT_EQ(Lag1Compressor::Create(0, 10), nullptr);
  EXPECT_EQ(Lag1Compressor::Create(10, 0), nullptr);
  EXPECT_EQ(Lag1Compressor::Create(-4, 10), nullptr);
  EXPECT_EQ(Lag1Compressor::Create(10, -1), nullptr);
  EXPECT_EQ(Lag1Compressor::Create(65536, 8192), nullptr);  // 2^29 words
  EXPECT_EQ(Lag1Compressor::Create(INT32_MAX, INT32_MAX), nullptr);
  auto largest = Lag1Compressor::Create(16384, 16384);  // exactly the limit
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->wordsPerRow(), 16384);
  EXPECT_EQ(largest->rows(), 16384);
  EXPECT_EQ(largest->wordCount(), size_t{1} << 28);
}

// ---- Bad payloads ------------------------------------------------------------------

TEST(Lag1Decode, MalformedTableLeavesWordsUntouched) {
  // Four malformed payloads: a sum one short of 2^20, a zero frequency in a table that otherwise
  // sums to 2^20, a count claiming six symbols with room for one, and nothing at all.
  for (const Bytes& payload : {MakeTable({1, 2}, {524288, 524287}), MakeTable({1, 2, 3}, {kTotal - 2, 0, 2}),
                               FromHex("05 00 01 00"), Bytes{}}) {
    Words words;
    EXPECT_FALSE(Decode(payload, 4, 4, words));
    EXPECT_EQ(words, Words(16, 0xABCD));
  }
  auto state = MakeState(4, 4);
  Words words(16, 0xABCD);
  // A null payload of length 0 is refused the same way, with the words untouched.
  EXPECT_FALSE(state->DecodeFrame(nullptr, 0, words.data()));
  EXPECT_EQ(words, Words(16, 0xABCD));
}

TEST(Lag1Decode, ShortRawPayloadSuppliesOnlyTheWordsItHolds) {
  // Three whole words and half of a fourth.
  const Bytes payload = FromHex("00 00 00 00 00 00 00 00 01 00 02 00 03 01 FF");
  Words words;
  // A 3 x 2 grid from seven bytes after the marker. Three whole words are written, the odd
  // trailing byte is dropped and the other three words become zero. A bare marker zeroes all six.
  ASSERT_TRUE(Decode(payload, 3, 2, words));
  EXPECT_EQ(words, (Words{1, 2, 0x103, 0, 0, 0}));
  ASSERT_TRUE(Decode(FromHex("00 00 00 00 00 00 00 00"), 3, 2, words));
  EXPECT_EQ(words, Words(6, 0));
}

TEST(Lag1Decode, LongRawPayloadSuppliesTheGridOnly) {
  // Four words after the marker for a 1 x 2 grid: the two beyond the grid are ignored.
  const Bytes payload = FromHex("00 00 00 00 00 00 00 00 01 00 02 00 03 00 04 00");
  Words words;
  ASSERT_TRUE(Decode(payload, 1, 2, words));
  EXPECT_EQ(words, (Words{1, 2}));
}

TEST(Lag1Decode, TruncatedCodedPayloadFailsOnlyWhenTheTableIsCut) {
  const Words words = StarLikeFrame(64, 48, 14, 3);
  const Bytes payload = Encode(words, 64, 48);
  ASSERT_FALSE(HasRawMarker(payload));
  auto model = std::make_unique<lag1::DecodingModel>();
  const int64_t tableLength = lag1::ReadTable(payload.data(), payload.size(), *model);
  ASSERT_GT(tableLength, 0);
  const std::set<uint16_t> alphabet(words.begin(), words.end());
  // Tries every prefix of the payload. Prefixes shorter than the table fail. Any longer prefix
  // decodes and yields only symbols of the original frame, even with the coded bytes cut.
  for (size_t length = 0; length < payload.size(); ++length) {
    Words decoded;
    const bool ok = Decode(Bytes(payload.begin(), payload.begin() + length), 64, 48, decoded);
    ASSERT_EQ(ok, static_cast<int64_t>(length) >= tableLength) << "length " << length;
    if (!ok) continue;
    for (uint16_t w : decoded) ASSERT_TRUE(alphabet.count(w)) << "length " << length;
  }
}

// Whatever follows a valid table, the decoder only produces the table's
// symbols and never reads past the payload.
TEST(Lag1Decode, GarbageAfterAValidTableYieldsOnlyTableSymbols) {
  const std::vector<uint16_t> symbols{10, 20, 30, 40, 50};
  const std::vector<uint32_t> frequencies{kTotal - 7, 3, 2, 1, 1};
  const Bytes table = MakeTable(symbols, frequencies);
  std::mt19937 rng(15);
  for (int round = 0; round < 64; ++round) {
    Bytes payload = table;
    const size_t garbage = rng() % 40;
    // Every fourth round the garbage is all 0xFF bytes, otherwise random; 37 x 11 = 407 words are
    // decoded each time.
    for (size_t i = 0; i < garbage; ++i) payload.push_back(static_cast<uint8_t>(round % 4 == 0 ? 0xFF : rng()));
    Words decoded;
    ASSERT_TRUE(Decode(payload, 37, 11, decoded));
    for (uint16_t w : decoded) ASSERT_NE(std::find(symbols.begin(), symbols.end(), w), symbols.end());
  }
}

TEST(Lag1Decode, SymbolCountBeyondThePayloadIsMalformed) {
  // Claims 65536 symbols but holds three.
  Bytes payload = MakeTable({1, 2, 3}, {655360, 262144, 131072});
  // Count minus one becomes 0xFFFF, i.e. 65536 symbols, far more than the bytes that follow can
  // hold.
  payload[0] = 0xFF;
  payload[1] = 0xFF;
  Words words;
  EXPECT_FALSE(Decode(payload, 8, 8, words));
}

// Random bytes decode exactly when they form a raw payload or start with a
// valid table, and then only into that table's symbols.
TEST(Lag1Decode, RandomPayloadsDecodeOnlyThroughAValidTable) {
  std::mt19937 rng(16);
  for (int round = 0; round < 2000; ++round) {
    Bytes payload(rng() % 48);
    for (auto& b : payload) b = static_cast<uint8_t>(rng());
    // Few symbols and a first frequency near the total make valid tables
    // likely enough to matter.
    if (payload.size() > 1 && round % 2) payload[1] = 0, payload[0] %= 2;
    // Odd rounds have one or two symbols. With two, the first frequency's 20 bits start at byte 6,
    // so setting the top of byte 7 and all of byte 8 sets its bits 12 to 19 and brings it close to
    // 2^20.
    if (payload.size() > 8 && round % 4 == 1) payload[8] = 0xFF, payload[7] |= 0xF0;
    // Rounds 3, 19, 35 and so on force the raw marker when there are at least eight bytes.
    if (payload.size() >= 8 && round % 16 == 3) std::fill_n(payload.begin(), 8, 0);

    Words words;
    const bool ok = Decode(payload, 9, 7, words);
    if (HasRawMarker(payload)) {
      EXPECT_TRUE(ok);
      continue;
    }
    auto model = std::make_unique<lag1::DecodingModel>();
    const int64_t tableLength = lag1::ReadTable(payload.data(), payload.size(), *model);
    // Other payloads decode exactly when ReadTable accepts their start. A failure leaves all 9 x 7
    // = 63 words at 0xABCD, and a success writes only table symbols.
    ASSERT_EQ(ok, tableLength >= 0) << "round " << round;
    if (!ok) {
      EXPECT_EQ(words, Words(63, 0xABCD));
      continue;
    }
    EXPECT_LE(tableLength, static_cast<int64_t>(payload.size()));
    const std::set<uint16_t> alphabet(model->symbols.begin(), model->symbols.begin() + model->symbolCount);
    for (uint16_t w : words) ASSERT_TRUE(alphabet.count(w)) << "round " << round;
  }
}


// ---- Two frames side by side -----------------------------------------------------

// A pair decodes exactly as two single decodes: the same words (or the same
// untouched buffer), the same results, whatever forms the two payloads have.
// One state decodes every combination in turn, so that a model left over from
// the last pair would show.
TEST(Lag1DecodePair, GivesWhatTwoSingleDecodesGive) {
  // A 64 x 48 grid and eight kinds of payload. All 64 ordered pairs go through one pair state,
  // while a separate single state supplies the expected words and results.
  constexpr int32_t kW = 64;
  constexpr int32_t kH = 48;
  constexpr size_t kCount = size_t{kW} * kH;
  const Bytes starField = Encode(StarLikeFrame(kW, kH, 31, 14), kW, kH);
  const Bytes longTail = Encode(LongTail(kCount, 32), kW, kH);
  ASSERT_FALSE(HasRawMarker(starField));
  ASSERT_FALSE(HasRawMarker(longTail));
  Bytes garbageAfterTable = MakeTable({10, 20, 30, 40, 50}, {kTotal - 7, 3, 2, 1, 1});
  for (int i = 0; i < 30; ++i) garbageAfterTable.push_back(static_cast<uint8_t>(37 * i + 11));
  const struct {
    const char* name;
    Bytes payload;
  } kinds[] = {
      {"star field", starField},
      {"long tail", longTail},
      {"raw", Encode(Noise(kCount, 33), kW, kH)},
      {"constant", Encode(Words(kCount, 4321), kW, kH)},
      {"cut short", Bytes(starField.begin(), starField.begin() + static_cast<ptrdiff_t>(starField.size() / 2))},
      {"garbage after a table", garbageAfterTable},
      {"malformed table", MakeTable({1, 2}, {524288, 524287})},
      {"empty", Bytes{}},
  };
  // Exact-size heap copies: a read past either payload shows under the
  // address sanitizer.
  auto exactCopy = [](const Bytes& payload) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(payload.size(), 1)]);
    std::copy(payload.begin(), payload.end(), copy.get());
    return copy;
  };

  auto pairState = MakeState(kW, kH);
  auto singleState = MakeState(kW, kH);
  for (const auto& a : kinds) {
    for (const auto& b : kinds) {
      SCOPED_TRACE(std::string(a.name) + " with " + b.name);
      Words expectedA(kCount, 0xABCD);
      Words expectedB(kCount, 0xABCD);
      const auto copyA = exactCopy(a.payload);
      const auto copyB = exactCopy(b.payload);
      // Expected results come from two single decodes into buffers pre-filled like the pair's own.
      const bool okA = singleState->DecodeFrame(copyA.get(), a.payload.size(), expectedA.data());
      const bool okB = singleState->DecodeFrame(copyB.get(), b.payload.size(), expectedB.data());

      Words wordsA(kCount, 0xABCD);
      Words wordsB(kCount, 0xABCD);
      const std::array<bool, 2> ok = pairState->DecodeFramePair(copyA.get(), a.payload.size(), wordsA.data(),
                                                                copyB.get(), b.payload.size(), wordsB.data());
      EXPECT_EQ(ok[0], okA);
      EXPECT_EQ(ok[1], okB);
      EXPECT_EQ(wordsA, expectedA);
      EXPECT_EQ(wordsB, expectedB);
    }
  }
}

// Two coded streams of very different lengths and speeds of renormalisation:
// a dominant-symbol frame runs out of bytes long before a noisy one.
TEST(Lag1DecodePair, StreamsOfDifferentLengthsStayApart) {
  constexpr int32_t kW = 640;
  constexpr int32_t kH = 480;
  const Words skewed = RareOnTop(size_t{kW} * kH, 50, 34);
  const Words stars = StarLikeFrame(kW, kH, 35);
  const Bytes skewedPayload = Encode(skewed, kW, kH);
  const Bytes starsPayload = Encode(stars, kW, kH);
  // The skewed payload must be under a quarter of the star payload's size, so one coded stream
  // ends well before the other; one state decodes both orders into the same buffers.
  ASSERT_LT(4 * skewedPayload.size(), starsPayload.size());
  auto state = MakeState(kW, kH);
  Words first(skewed.size());
  Words second(stars.size());
  for (int order = 0; order < 2; ++order) {
    const Bytes& payloadA = order == 0 ? skewedPayload : starsPayload;
    const Bytes& payloadB = order == 0 ? starsPayload : skewedPayload;
    const std::array<bool, 2> ok = state->DecodeFramePair(payloadA.data(), payloadA.size(), first.data(),
                                                          payloadB.data(), payloadB.size(), second.data());
    ASSERT_TRUE(ok[0] && ok[1]);
    EXPECT_EQ(first, order == 0 ? skewed : stars);
    EXPECT_EQ(second, order == 0 ? stars : skewed);
  }
}

}  // namespace
}  // namespace libtavrinfile

/*
 * Tests AdvIndexRecovery, which rebuilds the frame index of an ADV file lacking index tables. It
 * does so by scanning for the magic FF 22 01 EE, followed by a stream id byte and an 8-byte
 * little-endian start timestamp. The slow scan is compared byte for byte with NaiveSlowScan, a
 * one-byte-at-a-time reference, including on random data across block-read boundaries. The fast
 * scan must find the same frames when record lengths are short or implausible. Trace text, byte
 * counts, elapsed times and recovery through AdvFile on builder-made files are checked too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvIndexRecovery.h"
#include "FileAccess.h"
#include "TempDir.h"

namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvIndexRecovery;
using libtavrinfile::AdvFileImage;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;


// A failing ASSERT here returns only from this helper, not from the calling test.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// Places a frame magic with stream id and start timestamp at `offset`.
void PutMagic(std::vector<uint8_t>& bytes, size_t offset, uint8_t streamId, int64_t timestamp) {
  const uint8_t magic[4] = {0xFF, 0x22, 0x01, 0xEE};
  std::memcpy(bytes.data() + offset, magic, 4);
  bytes[offset + 4] = streamId;
  // The record header is 13 bytes: 4 of magic, the stream id and an 8-byte little-endian
  // timestamp, hence the 9 bytes the scanners require after a magic.
  for (int i = 0; i < 8; ++i) bytes[offset + 5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(timestamp) >> (8 * i));
}

struct ScanResult {
  std::vector<AdvIndexEntry> entries;
  std::string trace;
};

ScanResult Scan(const std::string& path, int64_t start, bool fast) {
  FileAccess access;
  EXPECT_TRUE(access.OpenForReading(path));
  std::FILE* trace = std::tmpfile();
  AdvIndexRecovery recovery(trace);
  ScanResult result{recovery.Scan(access, start, fast), {}};
  // The recovery wrote its trace into this same FILE, so it is flushed and rewound before being
  // read back from the start.
  std::fflush(trace);
  std::rewind(trace);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, trace)) > 0) result.trace.append(buffer, n);
  std::fclose(trace);
  return result;
}

std::vector<int64_t> Offsets(const std::vector<AdvIndexEntry>& entries) {
  std::vector<int64_t> offsets;
  for (const AdvIndexEntry& e : entries) offsets.push_back(e.frameOffset);
  return offsets;
}

// The byte automaton as the recorder's documentation states it, one byte at a
// time: a byte that does not continue FF 22 01 EE is dropped.
std::vector<int64_t> NaiveSlowScan(const std::vector<uint8_t>& bytes, size_t start) {
  std::vector<int64_t> offsets;
  size_t i = start;
  auto next = [&](uint8_t& b) {
    if (i >= bytes.size()) return false;
    b = bytes[i++];
    return true;
  };
  uint8_t b;
  while (next(b)) {
    // Each comparison consumes its byte, so a mismatch is dropped rather than retried as a fresh
    // FF: in FF FF 22 01 EE the second FF is used up as the failed 22 and no magic is found.
    if (b != 0xFF || !next(b) || b != 0x22 || !next(b) || b != 0x01 || !next(b) || b != 0xEE) continue;
    // Fewer than 9 bytes after the magic ends the scan without an entry.
    if (i + 9 > bytes.size()) break;
    offsets.push_back(static_cast<int64_t>(i - 4));
    // Skipping the id and timestamp keeps magic bytes inside them from being matched.
    i += 9;
  }
  return offsets;
}

TEST(AdvIndexRecoveryTest, TwoFrameExampleGivesOffsetsByteCountsElapsedAndTraces) {
  tavrintest::TempDir dir;
  std::vector<uint8_t> bytes(500, 0);
  const int64_t t0 = 500'000'000'000'000'000;
  PutMagic(bytes, 100, 0, t0);
  PutMagic(bytes, 300, 0, t0 + 40'000'000);
  WriteBytes(dir.File("two.adv"), bytes);

  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "slow");
    ScanResult r = Scan(dir.File("two.adv"), 0, fast);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].elapsed, 0);
    EXPECT_EQ(r.entries[0].frameOffset, 100);
    EXPECT_EQ(r.entries[0].byteCount, 200u);  // the whole record, up to the next magic
    // elapsed counts 100 ns steps from the first frame: 40,000,000 ns / 100 = 400000.
    EXPECT_EQ(r.entries[1].elapsed, 400000);
    EXPECT_EQ(r.entries[1].frameOffset, 300);
    EXPECT_EQ(r.entries[1].byteCount, 200u);
    // The trace prints the offset past the 4-byte magic (100 + 4 = 104) and the time in whole
    // milliseconds (40,000,000 ns = 40).
    EXPECT_EQ(r.trace,
              "index table missing; trying to recover...\n"
              "- found image # 0 at offset = 104, time (ms) = 0, stream ID = 0, len = 200\n"
              "- found image # 1 at offset = 304, time (ms) = 40, stream ID = 0, len = 200\n");
  }
}

struct ByteCase {
  const char* name;
  std::vector<uint8_t> pattern;
  bool found;
};

class MagicAutomatonTest : public testing::TestWithParam<ByteCase> {};

TEST_P(MagicAutomatonTest, RecognisesOnlyAnUnbrokenSequence) {
  tavrintest::TempDir dir;
  std::vector<uint8_t> bytes(64, 0);
  std::memcpy(bytes.data() + 10, GetParam().pattern.data(), GetParam().pattern.size());
  WriteBytes(dir.File("pattern.adv"), bytes);
  ScanResult r = Scan(dir.File("pattern.adv"), 0, false);
  EXPECT_EQ(r.entries.size(), GetParam().found ? 1u : 0u);
  if (GetParam().found) {
    // The pattern starts at byte 10, so a found magic is its last four bytes: offset 13 for the
    // seven-byte patterns.
    EXPECT_EQ(r.entries[0].frameOffset, 10 + static_cast<int64_t>(GetParam().pattern.size()) - 4);
  }
}

// In restart_after_ff22 the second FF is consumed as the failed 01, and the 22 01 EE after it
// never starts with FF. In broken_then_whole the 00 is dropped and the next FF starts afresh.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MagicAutomatonTest,
    testing::Values(ByteCase{"plain", {0xFF, 0x22, 0x01, 0xEE}, true},
                    ByteCase{"doubled_ff_is_dropped", {0xFF, 0xFF, 0x22, 0x01, 0xEE}, false},
                    ByteCase{"restart_after_ff22", {0xFF, 0x22, 0xFF, 0x22, 0x01, 0xEE}, false},
                    ByteCase{"restart_after_ff2201", {0xFF, 0x22, 0x01, 0xFF, 0x22, 0x01, 0xEE}, false},
                    ByteCase{"broken_then_whole", {0xFF, 0x22, 0x00, 0xFF, 0x22, 0x01, 0xEE}, true},
                    ByteCase{"wrong_last_byte", {0xFF, 0x22, 0x01, 0xED}, false}),
    [](const testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

TEST(AdvIndexRecoveryTest, MagicInTheLastNineBytesIsDropped) {
  tavrintest::TempDir dir;
  std::vector<uint8_t> bytes(300, 0);
  PutMagic(bytes, 100, 0, 1000);
  const uint8_t magic[4] = {0xFF, 0x22, 0x01, 0xEE};
  std::memcpy(bytes.data() + 290, magic, 4);  // 6 bytes left after it
  WriteBytes(dir.File("tail.adv"), bytes);
  ScanResult r = Scan(dir.File("tail.adv"), 0, false);
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].frameOffset, 100);
  EXPECT_EQ(r.entries[0].byteCount, 200u);  // reaches the end of the file
}

TEST(AdvIndexRecoveryTest, MagicsAcrossEveryReadBoundaryMatchTheByteAtATimeAutomaton) {
  // Random bytes rich in the magic's own values, with magics planted across
  // the boundaries of the growing block reads.
  tavrintest::TempDir dir;
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes((size_t{9} << 20) + 333);
  // Four of the six values are magic bytes, so partial magics occur often.
  const uint8_t alphabet[6] = {0xFF, 0x22, 0x01, 0xEE, 0x00, 0x7F};
  for (uint8_t& b : bytes) b = alphabet[rng() % 6];
  for (size_t boundary : {size_t{64}, size_t{1088}, size_t{17472}, size_t{279616}, size_t{4474048},
                          size_t{8668352}}) {
    for (size_t back = 1; back <= 4; ++back) PutMagic(bytes, boundary - back + 40 * back, 1, 5);
    // At boundary - 2, two magic bytes fall before the boundary and two after it.
    PutMagic(bytes, boundary - 2, 0, 7);
  }
  WriteBytes(dir.File("random.adv"), bytes);
  // Starting at 0, 3 and 1000 checks that the scan begins at the given offset and still matches
  // the reference from there.
  for (size_t start : {size_t{0}, size_t{3}, size_t{1000}}) {
    SCOPED_TRACE(start);
    ScanResult r = Scan(dir.File("random.adv"), static_cast<int64_t>(start), false);
    EXPECT_EQ(Offsets(r.entries), NaiveSlowScan(bytes, start));
  }
}

TEST(AdvIndexRecoveryTest, FastScanOfRecordsShorterThanTheJumpEndsAndFindsThemAll) {
  // Magics 13 bytes apart: what would be a record's data length lies in the
  // next record's fields and is not trusted.
  tavrintest::TempDir dir;
  // Six 13-byte records with no data between them, at 0, 13, ..., 65, ending exactly at the file's
  // end.
  std::vector<uint8_t> bytes(13 * 6, 0);
  for (size_t i = 0; i < 6; ++i) PutMagic(bytes, 13 * i, 0, static_cast<int64_t>(i) * 100);
  WriteBytes(dir.File("dense.adv"), bytes);
  ScanResult r = Scan(dir.File("dense.adv"), 0, true);
  EXPECT_EQ(Offsets(r.entries), (std::vector<int64_t>{0, 13, 26, 39, 52, 65}));
}

AdvFileSpec FramesOfSizes(const std::vector<size_t>& payloadSizes) {
  AdvFileSpec description;
  description.width = 4;
  description.height = 4;
  // Without index tables, ReadHeader below reports kIndexTablesMissing, which RecoverIndex then
  // repairs.
  description.writeIndex = false;
  int64_t t = 1'000'000'000;
  for (size_t size : payloadSizes) {
    AdvFrameSpec frame;
    frame.startTimestamp = t;
    frame.midTimestamp = t + 20'000'000;
    frame.payload.assign(size, 0x11);
    description.frames.push_back(frame);
    t += 40'000'000;
  }
  return description;
}

struct MethodCase {
  const char* name;
  std::vector<size_t> payloadSizes;
  bool fast;
  std::vector<size_t> expectedFrames;  // which of the written frames are found
};

class RecoveryMethodTest : public testing::TestWithParam<MethodCase> {};

TEST_P(RecoveryMethodTest, FindsTheExpectedFrames) {
  tavrintest::TempDir dir;
  const MethodCase& c = GetParam();
  AdvFileImage image = AdvFileBuilder::Build(FramesOfSizes(c.payloadSizes));
  ASSERT_TRUE(image.WriteTo(dir.File("noindex.adv")));

  FileAccess access;
  ASSERT_TRUE(access.OpenForReading(dir.File("noindex.adv")));
  AdvFile file;
  file.setRecoveryTrace(nullptr);
  ASSERT_EQ(file.ReadHeader(access).code(), AdvResult::kIndexTablesMissing);
  ASSERT_EQ(file.RecoverIndex(access, c.fast).code(), 0);

  std::vector<int64_t> expected;
  for (size_t i : c.expectedFrames) expected.push_back(image.frameOffsets[i]);
  EXPECT_EQ(Offsets(file.mainIndex()), expected);
  EXPECT_EQ(file.frameCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const int64_t start = 1'000'000'000 + 40'000'000 * static_cast<int64_t>(c.expectedFrames[i]);
    // Frame 2 starts 80,000,000 ns after frame 0, giving elapsed 80,000,000 / 100 = 800000.
    EXPECT_EQ(file.mainIndex()[i].elapsed, (start - 1'000'000'000) / 100);
    ASSERT_EQ(file.ReadFrame(access, static_cast<int32_t>(i)).code(), 0) << i;
    EXPECT_EQ(file.currentFrame()->startTimestamp, start);
  }
  if (!expected.empty()) {
    // No later magic bounds the last record, so its byte count runs to the end of the file.
    EXPECT_EQ(file.mainIndex().back().byteCount, static_cast<uint32_t>(access.size() - expected.back()));
  }
}

// Every case expects all written frames in both modes. The fast cases vary whether payload sizes
// stay within a 4 x 4 frame (at most 32 bytes here) or exceed it. The empty cases expect an empty
// index.
INSTANTIATE_TEST_SUITE_P(
    Methods, RecoveryMethodTest,
    testing::Values(MethodCase{"equal_slow", {32, 32, 32}, false, {0, 1, 2}},
                    MethodCase{"equal_fast", {32, 32, 32}, true, {0, 1, 2}},
                    MethodCase{"shrinking_last_fast", {1000, 1000, 600}, true, {0, 1, 2}},
                    MethodCase{"varying_slow", {1000, 1000, 400, 1000, 1000}, false, {0, 1, 2, 3, 4}},
                    // Lengths beyond a 4 x 4 frame are not trusted: scanned on byte by byte.
                    MethodCase{"varying_fast", {1000, 1000, 400, 1000, 1000}, true, {0, 1, 2, 3, 4}},
                    MethodCase{"plausible_varying_fast", {32, 8, 32, 2, 30, 32}, true, {0, 1, 2, 3, 4, 5}},
                    MethodCase{"no_frames_slow", {}, false, {}},
                    MethodCase{"no_frames_fast", {}, true, {}}),
    [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

}  // namespace

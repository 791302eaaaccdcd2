#include "ThreadSafeDoubleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace libtavrinbase {
namespace {

constexpr size_t kWords = ThreadSafeDoubleBuffer::kBufferSize / sizeof(uint32_t);

// Every word carries the block's stamp mixed with its position, so a block
// copied partly, shifted or from two sources shows up as a mismatch, down to
// the last byte.
uint32_t WordFor(uint32_t stamp, size_t position) { return stamp * 0x9E3779B1u ^ static_cast<uint32_t>(position); }

void FillBlock(uint8_t* block, uint32_t stamp) {
  for (size_t i = 0; i < kWords; ++i) {
    const uint32_t word = WordFor(stamp, i);
    std::memcpy(block + i * sizeof word, &word, sizeof word);
  }
}

// Returns true when the block is entirely the one filled with `stamp`.
bool BlockHasStamp(const uint8_t* block, uint32_t stamp) {
  for (size_t i = 0; i < kWords; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, block + i * sizeof word, sizeof word);
    if (word != WordFor(stamp, i)) {
      return false;
    }
  }
  return true;
}

// Recovers the stamp from the first word and checks the rest agrees.
bool ReadStamp(const uint8_t* block, uint32_t* stamp) {
  uint32_t first = 0;
  std::memcpy(&first, block, sizeof first);
  *stamp = first * 0x0E8B2F51u;  // inverse of the odd multiplier mod 2^32
  return BlockHasStamp(block, *stamp);
}

void Publish(ThreadSafeDoubleBuffer& buffer, uint32_t stamp) {
  FillBlock(buffer.GetWriteBuffer(), stamp);
  buffer.Swap();
}

TEST(ThreadSafeDoubleBufferTest, BlocksAre8192BytesAndFetchBeforeAnySwapFindsNothing) {
  ThreadSafeDoubleBuffer buffer;
  EXPECT_EQ(buffer.BufferSize(), 8192);
  EXPECT_EQ(buffer.Fetch(), 0);
}

TEST(ThreadSafeDoubleBufferTest, FetchDeliversThePublishedBlockOnce) {
  ThreadSafeDoubleBuffer buffer;
  Publish(buffer, 7);

  ASSERT_EQ(buffer.Fetch(), 1);
  EXPECT_TRUE(BlockHasStamp(buffer.GetReadBuffer(), 7));

  // The writer keeps writing without publishing: the reader sees no news and
  // its copy is left alone.
  FillBlock(buffer.GetWriteBuffer(), 8);
  EXPECT_EQ(buffer.Fetch(), 0);
  EXPECT_TRUE(BlockHasStamp(buffer.GetReadBuffer(), 7));
}

TEST(ThreadSafeDoubleBufferTest, TwoSwapsBeforeOneFetchDeliverOnlyTheSecondBlock) {
  ThreadSafeDoubleBuffer buffer;
  Publish(buffer, 1);
  Publish(buffer, 2);

  ASSERT_EQ(buffer.Fetch(), 1);
  EXPECT_TRUE(BlockHasStamp(buffer.GetReadBuffer(), 2));
  EXPECT_EQ(buffer.Fetch(), 0);
}

TEST(ThreadSafeDoubleBufferTest, WriterAlternatesBetweenTwoFixedBuffersAndReaderKeepsItsOwn) {
  ThreadSafeDoubleBuffer buffer;
  uint8_t* first = buffer.GetWriteBuffer();
  const uint8_t* read = buffer.GetReadBuffer();
  buffer.Swap();
  uint8_t* second = buffer.GetWriteBuffer();
  buffer.Swap();

  EXPECT_NE(first, second);
  EXPECT_EQ(buffer.GetWriteBuffer(), first);
  EXPECT_NE(read, first);
  EXPECT_NE(read, second);
  buffer.Fetch();
  EXPECT_EQ(buffer.GetReadBuffer(), read);
}

// One writer publishing numbered blocks, one reader fetching them: every
// fetched block is whole and newer than the one fetched before, and the last
// block always arrives.
TEST(ThreadSafeDoubleBufferTest, WriterAndReaderThreadsNeverSeeATornBlock) {
  constexpr uint32_t kBlocks = 3000;
  ThreadSafeDoubleBuffer buffer;
  std::atomic<bool> writerDone{false};

  std::thread writer([&] {
    for (uint32_t stamp = 1; stamp <= kBlocks; ++stamp) {
      Publish(buffer, stamp);
    }
    writerDone = true;
  });

  uint32_t lastStamp = 0;
  uint32_t fetches = 0;
  uint32_t tornBlocks = 0;
  uint32_t staleBlocks = 0;
  for (;;) {
    // Read the flag first: once it is set, this Fetch sees the final block
    // unless an earlier one already took it.
    const bool done = writerDone;
    if (buffer.Fetch() == 1) {
      ++fetches;
      uint32_t stamp = 0;
      if (!ReadStamp(buffer.GetReadBuffer(), &stamp)) {
        ++tornBlocks;
      } else if (stamp <= lastStamp) {
        ++staleBlocks;
      } else {
        lastStamp = stamp;
      }
    }
    if (done) {
      break;
    }
  }
  writer.join();

  EXPECT_EQ(tornBlocks, 0u);
  EXPECT_EQ(staleBlocks, 0u);
  EXPECT_EQ(lastStamp, kBlocks);
  EXPECT_GE(fetches, 1u);
}

}  // namespace
}  // namespace libtavrinbase

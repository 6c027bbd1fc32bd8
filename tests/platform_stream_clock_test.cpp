// The performance's clock on a stream, fed with the blocks of a driver that
// played a second and has been silent since: the clock holds, what is due
// waits a block at a time, and the stream's return goes on from the hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/audio/stream_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kBlock = 512;

Clock::duration framesToTicks(int64_t frames) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / kRate));
}

TEST(StreamClock, AStalledStreamHoldsTheClockAndGoesOnFromTheHoldWhenItIsBack) {
  StreamClock clock(kBlock, kRate);
  clock.markRunning();
  // One second of blocks, the last due a second ago.
  const auto start = Clock::now() - std::chrono::seconds(2);
  int64_t pos = 0;
  for (; pos < kRate; pos += kBlock) EXPECT_EQ(clock.onBlock(pos, kBlock, start + framesToTicks(pos)), 0);
  EXPECT_TRUE(clock.stalled());

  // Held a few blocks past what was rendered, not run on to now.
  const int64_t held = clock.streamMs();
  const int64_t renderedMs = pos * 1000 / kRate;
  EXPECT_GE(held, renderedMs);
  EXPECT_LE(held, (pos + StreamTiming::kStallBlocks * kBlock) * 1000 / kRate);
  EXPECT_EQ(clock.nowMs(), uint32_t(held));

  // What is due next has not turned: it is looked at again a block from now,
  // never at an instant already past (a wait would spin).
  const auto before = Clock::now();
  const auto at = clock.inizioDi(uint32_t(held + 1));
  const auto after = Clock::now();
  EXPECT_GT(at, before);
  EXPECT_LE(at, after + framesToTicks(kBlock));
  // A millisecond it has had turned when it did, not now.
  EXPECT_LT(clock.inizioDi(uint32_t(held - 500)), before - std::chrono::milliseconds(400));

  // Back: the first block skips what the clock ran ahead, no more, and the
  // clock goes on from the hold.
  const int64_t skip = clock.onBlock(pos, kBlock, Clock::now());
  EXPECT_GE(skip, 0);
  EXPECT_LE(skip, StreamTiming::kStallBlocks * kBlock);
  EXPECT_FALSE(clock.stalled());
  const int64_t back = clock.streamMs();
  EXPECT_GE(back, held);
  EXPECT_LE(back, (pos + skip + kBlock) * 1000 / kRate + 1);
}

}  // namespace

// The lock-free queue between the control thread and the audio thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/audio/spsc_ring.h"

namespace {

TEST(SpscRing, KeepsOrderAndRefusesWhenFull) {
  SpscRing<int, 4> ring;
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.peek(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.push(i));
  // All four slots hold items by now; 99 must not turn up in the reads below.
  EXPECT_FALSE(ring.push(99));  // full: not queued
  for (int round = 0; round < 10; ++round) {  // wraps around many times
    ASSERT_NE(ring.peek(), nullptr);
    EXPECT_EQ(*ring.peek(), round);
    ring.pop();
    // Each round takes one item and adds one, so the ring is full again: after round 9 it holds 10
    // to 13.
    EXPECT_TRUE(ring.push(round + 4));
  }
  for (int i = 10; i < 14; ++i) {
    ASSERT_NE(ring.peek(), nullptr);
    EXPECT_EQ(*ring.peek(), i);
    ring.pop();
  }
  EXPECT_TRUE(ring.empty());
}

TEST(SpscRing, TwoThreadsPassEveryItemOnceInOrder) {
  SpscRing<uint32_t, 64> ring;
  const uint32_t kItems = 200000;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kItems; ++i)
      while (!ring.push(i)) std::this_thread::yield();
  });
  uint32_t expected = 0;
  bool inOrder = true;
  while (expected < kItems) {
    const uint32_t* item = ring.peek();
    if (!item) {
      std::this_thread::yield();
      continue;
    }
    // A mismatch is only noted. Leaving the loop early would strand the producer on a full ring,
    // and join() would never return. The item is read before pop() frees its slot for the
    // producer.
    inOrder = inOrder && *item == expected;
    ring.pop();
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(ring.empty());
}

}  // namespace

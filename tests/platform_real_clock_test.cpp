// The machine's millisecond counter.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/machine/real_clock.h"

namespace {

TEST(RealClock, FollowsTheMonotonicClockInMilliseconds) {
  RealClock clock;
  uint32_t before = clock.nowMs();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  uint32_t after = clock.nowMs();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(after - before, 59u);
  // Both sides are truncated to whole milliseconds, hence the one extra: readings taken at 0.9 and
  // 61.0 ms differ by 61, while the 60.1 ms between them count as 60.
  EXPECT_LE(after - before, uint32_t(elapsed.count()) + 1);
}

TEST(RealClock, WrapsAt32BitsAndDifferencesStayRight) {
  RealClock clock(0xFFFFFFF0u);  // 16 ms before the wrap
  uint32_t before = clock.nowMs();
  EXPECT_GE(before, 0xFFFFFFF0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  uint32_t after = clock.nowMs();
  EXPECT_LT(after, 1000u);  // wrapped
  // Unsigned subtraction carries over the wrap: from 0xFFFFFFF0 to 24 is 16 + 24 = 40.
  EXPECT_GE(after - before, 40u);
  EXPECT_LT(after - before, 1000u);
}

TEST(RealClock, NeverGoesBackwards) {
  RealClock clock;
  uint32_t last = clock.nowMs();
  for (int i = 0; i < 100000; ++i) {
    uint32_t now = clock.nowMs();
    // Equal readings give 0 and pass; one step back gives 0xFFFFFFFF and fails.
    ASSERT_LT(now - last, 1000u);
    last = now;
  }
}

// The instant a reading begins: the counter shows it from then on, and the
// readings are whole milliseconds apart, across the wrap too.
TEST(RealClock, KnowsWhenEachReadingBegins) {
  // The second start is 8 ms before the wrap, so 12 ahead lands past it, near 4.
  for (uint32_t start : {0u, 0xFFFFFFF8u}) {
    RealClock clock(start);
    uint32_t now = clock.nowMs();
    for (uint32_t ahead : {1u, 3u, 12u}) {
      auto t = clock.inizioDi(now + ahead);
      EXPECT_EQ(clock.inizioDi(now + ahead + 7) - t, std::chrono::milliseconds(7)) << start;
      // With ahead at 1 this is the reading before now; if now is 0 it is 0xFFFFFFFF, which must
      // mean 1 ms ago, not 49 days on.
      EXPECT_EQ(t - clock.inizioDi(now + ahead - 2), std::chrono::milliseconds(2)) << start;
      std::this_thread::sleep_until(t);
      uint32_t reading = clock.nowMs();
      // Waking late passes, up to 999 ms; a reading even 1 ms early wraps to a huge difference.
      EXPECT_LT(reading - (now + ahead), 1000u) << start << ": read " << reading << " before " << now + ahead;
    }
  }
}

}  // namespace

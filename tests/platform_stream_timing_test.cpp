// The stream's timing, fed with the callbacks of devices that behave as real
// ones do: a steady device off the nominal rate, a pre-fill burst before a
// sink that starts late, a stall mid-stream, and wake-up jitter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/stream_timing.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

// A device that consumes `pace` frames a second of the clock and calls back
// for each block when it has room for it, with a buffer of `ahead` frames;
// its callbacks may come late by jitter(k) seconds. Stalls stop it: from
// stallAt for stallFor seconds no frame is consumed.
struct Device {
  double pace = kRate;
  int64_t ahead = 2 * kBlock;
  double stallAt = -1;
  double stallFor = 0;
  double (*jitter)(int64_t) = nullptr;

  // Frames consumed by time t.
  double consumed(double t) const {
    if (stallAt >= 0 && t > stallAt) t = t < stallAt + stallFor ? stallAt : t - stallFor;
    return t * pace;
  }
};

struct Callbacks {
  std::vector<double> times;     // of each callback
  std::vector<int64_t> skips;    // asked by each callback
  int64_t pos = 0;               // the stream's frames at the end
  int64_t delivered = 0;         // of them, those the device was given
  double runningAt = -1;         // when running() first held
  double back = 0;               // the most the estimate ever went back
};

// Drives timing with dev's callbacks up to `seconds`; `check` runs after each
// callback with its time.
template <typename Check>
Callbacks drive(StreamTiming& timing, const Device& dev, double seconds, Check check) {
  Callbacks r;
  double latest = -1e300;
  int64_t k = 0;
  double t = 0;
  for (;;) {
    // The next callback: as soon as the device has room for a block.
    double need = double(r.delivered + kBlock - dev.ahead);
    double lo = t, hi = seconds + 1;
    if (dev.consumed(lo) < need) {
      for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        (dev.consumed(mid) >= need ? hi : lo) = mid;
      }
      t = hi;
    }
    double when = t + (dev.jitter ? dev.jitter(k) : 0);
    if (when > seconds) break;
    // What a reader sees up to this callback, in small steps, once the
    // stream runs (before, nothing is stamped by it).
    if (timing.running() && !r.times.empty()) {
      double from = r.times.back();
      for (int i = 0; i <= 16; ++i) {
        double e = timing.frameAt(from + (when - from) * i / 16);
        r.back = std::max(r.back, latest - e);
        latest = std::max(latest, e);
      }
    }
    int64_t skip = timing.onBlock(r.pos, kBlock, when);
    r.times.push_back(when);
    r.skips.push_back(skip);
    r.pos += skip + kBlock;
    r.delivered += kBlock;
    if (r.runningAt < 0 && timing.running()) r.runningAt = when;
    check(when);
    ++k;
  }
  return r;
}

TEST(StreamTiming, FollowsTheDevicesOwnPaceWithinAStep) {
  struct Case {
    const char* name;
    double ppm;
    double (*jitter)(int64_t);
  };
  const Case cases[] = {
      {"nominal", 0, nullptr},
      {"fast by 500 ppm", 500, nullptr},
      {"slow by 300 ppm", -300, nullptr},
      {"woken up to 3 ms late", 200, [](int64_t k) { return ((k * 7919) % 31) / 31.0 * 0.003; }},
      {"called back in pairs", 100, [](int64_t k) { return (k % 2) ? 0.0 : 0.0116; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device dev;
    dev.pace = kRate * (1 + c.ppm * 1e-6);
    dev.jitter = c.jitter;
    StreamTiming timing(kBlock, kRate);
    double worst = 0;
    double first = NAN;
    Callbacks r = drive(timing, dev, 60, [&](double t) {
      if (t < 5) return;  // settling
      // Where the stream will be heard relative to where the estimate puts
      // it must not wander: the estimate minus the frames consumed is the
      // device's buffer, a constant.
      double lead = timing.frameAt(t) - dev.consumed(t);
      if (std::isnan(first)) first = lead;
      worst = std::max(worst, std::fabs(lead - first));
    });
    EXPECT_LT(worst, 64) << "frames of wander";
    EXPECT_LE(r.back, 1e-6) << "frames the estimate stepped back";
    for (int64_t s : r.skips) EXPECT_EQ(s, 0);
    EXPECT_GE(r.runningAt, 0);
  }
}

TEST(StreamTiming, AStallOfAnyLengthPausesAndGoesOnWithoutAStepBackOrAFreeze) {
  constexpr double kHold = StreamTiming::kStallBlocks * kBlock;  // frames the estimate may run ahead
  for (double stall : {0.2, 1.5, 9.0, 12.0, 60.0}) {
    SCOPED_TRACE(std::to_string(stall) + " s");
    Device dev;
    dev.stallAt = 5;
    dev.stallFor = stall;
    StreamTiming timing(kBlock, kRate);
    double before = 0;
    Callbacks r = drive(timing, dev, 10 + stall, [&](double t) {
      if (t < dev.stallAt) before = timing.frameAt(t) - t * kRate;
    });
    int64_t skipped = 0;
    for (int64_t s : r.skips) {
      skipped += s;
      EXPECT_LE(s, kHold) << "frames rendered unheard at one callback";
    }
    double after = timing.frameAt(r.times.back()) - r.times.back() * kRate;
    // Paused for the stall (less the few blocks it ran ahead), never back.
    EXPECT_NEAR(before - after, stall * kRate - double(skipped), 2 * kBlock);
    EXPECT_LE(double(skipped), kHold);
    EXPECT_LE(r.back, 1e-6) << "frames the estimate stepped back";
    // Right after the stall the estimate moves on with the clock.
    EXPECT_NEAR(timing.frameAt(r.times.back()) - timing.frameAt(r.times.back() - 0.5), 0.5 * kRate, kBlock);
  }
}

TEST(StreamTiming, DuringAStallTheEstimateHoldsAFewBlocksAheadOfTheStream) {
  StreamTiming timing(kBlock, kRate);
  Device dev;
  dev.stallAt = 2;
  dev.stallFor = 3;
  Callbacks r = drive(timing, dev, 2.5, [](double) {});
  const double given = double(r.pos);  // the stream's frames so far
  EXPECT_LE(timing.frameAt(2.5) - given, StreamTiming::kStallBlocks * kBlock + 1e-6);
  EXPECT_GE(timing.frameAt(2.5) - given, (StreamTiming::kStallBlocks - 1) * kBlock);
  EXPECT_EQ(timing.frameAt(4.0), timing.frameAt(2.5));
  // A frame past the hold would play as if the stream went on, and not before.
  EXPECT_GT(timing.secondsAt(given + StreamTiming::kStallBlocks * kBlock + 1), 2.0);
}

TEST(StreamTiming, RunsOnlyOnceTheDeviceConsumesAfterItsPreFill) {
  // A sink that takes eight blocks at once and starts consuming at 1.2 s.
  StreamTiming timing(kBlock, kRate);
  EXPECT_FALSE(timing.started());
  int64_t pos = 0;
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(timing.onBlock(pos, kBlock, 0.010 + k * 0.0002), 0);
    pos += kBlock;
    EXPECT_FALSE(timing.running()) << "callback " << k;
  }
  EXPECT_TRUE(timing.started());
  // Its first real callback; the silence of the wait is skipped unheard.
  int64_t skip = timing.onBlock(pos, kBlock, 1.2);
  EXPECT_TRUE(timing.running());
  EXPECT_GT(skip, 0);
  pos += skip + kBlock;
  double lead = timing.frameAt(1.2) - 1.2 * kRate;
  timing.onBlock(pos, kBlock, 1.2 + double(kBlock) / kRate);
  const double t = 1.2 + 1.5 * kBlock / kRate;  // within the next block
  EXPECT_NEAR(timing.frameAt(t) - t * kRate, lead, kBlock);
}

}  // namespace

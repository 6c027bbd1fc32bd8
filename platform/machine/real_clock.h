#pragma once
// The machine's millisecond counter, from the monotonic clock. It wraps at
// 2^32 ms; startMs is its reading at construction (for testing the wrap).
#include <chrono>
#include <cstdint>

#include "platform/monotonic_clock.h"

class RealClock : public MonotonicClock {
 public:
  RealClock();
  explicit RealClock(uint32_t startMs);
  uint32_t nowMs() override;
  std::chrono::steady_clock::time_point inizioDi(uint32_t ms) override;

 private:
  std::chrono::steady_clock::time_point epoch_;
  uint32_t base_;
};

#include "platform/machine/real_clock.h"

RealClock::RealClock() : epoch_(std::chrono::steady_clock::time_point()), base_(0) {}

RealClock::RealClock(uint32_t startMs) : epoch_(std::chrono::steady_clock::now()), base_(startMs) {}

uint32_t RealClock::nowMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_);
  return base_ + static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

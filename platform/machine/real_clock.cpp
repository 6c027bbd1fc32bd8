/*
 * Counts steady-clock milliseconds from an epoch, added to a starting value modulo 2^32, and turns
 * a reading back into a moment.
 */
#include "platform/machine/real_clock.h"

RealClock::RealClock() : epoch_(std::chrono::steady_clock::time_point()), base_(0) {}

RealClock::RealClock(uint32_t startMs) : epoch_(std::chrono::steady_clock::now()), base_(startMs) {}

uint32_t RealClock::nowMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_);
  return base_ + static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

std::chrono::steady_clock::time_point RealClock::inizioDi(uint32_t ms) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_);
  uint32_t reading = base_ + static_cast<uint32_t>(static_cast<uint64_t>(now.count()));
  // Signed, so that the wrap does no harm: ms 5 at reading 4294967290 is 11 ms ahead.
  int32_t away = static_cast<int32_t>(ms - reading);
  return epoch_ + now + std::chrono::milliseconds(away);
}

#pragma once
// Simulated time for tests and faster-than-real-time rendering: a clock and a
// pump over one microsecond counter. Each pumpOne() advances 10 µs and runs
// the scripted actions that have fallen due, so every wait ends on its exact
// millisecond and events due together stay together.
#include <cstdint>
#include <functional>
#include <map>

#include "platform/clock.h"
#include "platform/pump.h"

class SimTime : public Clock, public Pump {
 public:
  static constexpr uint64_t kStepUs = 10;

  uint32_t nowMs() override { return static_cast<uint32_t>(us_ / 1000); }
  void pumpOne() override;

  uint64_t nowUs() const { return us_; }
  void setNowUs(uint64_t us) { us_ = us; }
  // Moves time forward without running actions (a tone that blocks the
  // program, say); actions that fell due run at the next pump.
  void advanceMs(uint32_t ms) { us_ += uint64_t(ms) * 1000; }
  // Runs action inside the first pumpOne() at or after ms. Actions due at the
  // same time run in the order they were added.
  void at(uint32_t ms, std::function<void()> action);
  bool pendingActions() const { return !actions_.empty(); }
  uint64_t pumps() const { return pumps_; }

 private:
  uint64_t us_ = 0;
  uint64_t pumps_ = 0;
  std::multimap<uint64_t, std::function<void()>> actions_;
};

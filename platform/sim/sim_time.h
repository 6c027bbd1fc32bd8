#pragma once
// Simulated time for tests and faster-than-real-time rendering: a clock and a
// pump over one microsecond counter. Each pumpOne() advances 10 µs and runs
// the scripted actions that have fallen due, so every wait ends on its exact
// millisecond and events due together stay together. Told the players'
// deadlines (as their Platform::scadenze), the next pump goes at once to the
// millisecond of the deadline instead, as far as the steps of 10 µs would
// first have reached it, and never past a scripted action: a song costs its
// events, not its length.
#include <cstdint>
#include <functional>
#include <map>

#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/scadenze.h"

class SimTime : public Clock, public Pump, public Scadenze {
 public:
  static constexpr uint64_t kStepUs = 10;

  uint32_t nowMs() override { return static_cast<uint32_t>(us_ / 1000); }
  void pumpOne() override;
  // The wait the next pump serves ends at the start of the millisecond in
  // which this deadline falls: the players read the clock in whole
  // milliseconds. A deadline in this millisecond or before it leaves the
  // pump its one step.
  void attesa(uint32_t origineMs, double dopoUs) override;
  void invio(uint32_t, double) override {}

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
  // The whole steps from now to us, at least one.
  uint64_t passiFino(uint64_t us) const;

  uint64_t us_ = 0;
  uint64_t pumps_ = 0;
  uint64_t scadenzaUs_ = 0;  // the deadline's millisecond, 0 for none
  std::multimap<uint64_t, std::function<void()>> actions_;
};

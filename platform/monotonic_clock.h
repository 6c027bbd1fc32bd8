#pragma once
// A millisecond clock that can tell when, on the monotonic clock, it turns
// to a reading: what a pump needs to sleep until a deadline, and a trace to
// place what it records.
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

class MonotonicClock : public Clock {
 public:
  // The instant at which the counter turns (or turned) to ms: of the
  // readings of ms it has had or will have, the one nearest now.
  virtual std::chrono::steady_clock::time_point inizioDi(uint32_t ms) = 0;
};

#pragma once
#include <chrono>

// Handles one pending user-interface event, if any, and returns. The players
// call it once per turn of their waiting loops; commands of the user run as
// nested calls inside it.
class Pump {
 public:
  virtual ~Pump() = default;
  virtual void pumpOne() = 0;
};

// A pump that can be told when the wait its caller is in ends: the players'
// deadlines (Scadenze) become its wake-up times on the machine. The next
// pumpOne() returns at t (at once when t is past), or earlier for an event or
// a stop request, but never in the kPassoMs before t for anything but a stop
// request: a caller whose own whole-millisecond test would pass there does
// not end its wait early. When t is further away it may return a whole
// number of kPassoMs before it, so that the caller stays responsive.
class PumpConSveglia : public Pump {
 public:
  virtual void svegliaAlle(std::chrono::steady_clock::time_point t) = 0;
  static constexpr int kPassoMs = 10;
};

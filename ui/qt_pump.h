#pragma once
// The window's event pump: one call handles the Qt events pending now (Qt
// has no call for exactly one). With nothing pending it yields the processor
// for idleUs (at most 1 ms), so a performance does not hold a core.
#include "platform/pump.h"

class QtPump : public Pump {
 public:
  explicit QtPump(int idleUs = 500);
  void pumpOne() override;

  // Handles the pending events of the calling thread; true when there were any.
  static bool elaboraEventi();

 private:
  int idleUs_;
};

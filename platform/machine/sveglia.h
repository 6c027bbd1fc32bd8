#pragma once
// The players' deadlines on the real machine: the end of each wait they tell
// becomes the wake-up time of the pump in use (the console's, or a window's),
// so that a wait ends when it is due, and not before, instead of at the
// pump's idle steps.
#include "platform/monotonic_clock.h"
#include "platform/pump.h"
#include "platform/scadenze.h"

class Sveglia : public Scadenze {
 public:
  Sveglia(MonotonicClock& clock, PumpConSveglia& pump) : clock_(clock), pump_(&pump) {}
  void attesa(uint32_t origineMs, double dopoUs) override;
  // What a player hands over is work, not a spin (GuardiaGiri).
  void invio(uint32_t, double) override { pump_->inviato(); }
  // The deadlines go to pump from now on.
  void usa(PumpConSveglia& pump) { pump_ = &pump; }

 private:
  MonotonicClock& clock_;
  PumpConSveglia* pump_;
};

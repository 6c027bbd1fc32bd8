#pragma once
// The players' deadlines on the real machine: the end of each wait they tell
// becomes the console pump's next wake-up time, so that a wait ends when it
// is due, and not before, instead of at the pump's idle steps.
#include "platform/machine/console_pump.h"
#include "platform/monotonic_clock.h"
#include "platform/scadenze.h"

class Sveglia : public Scadenze {
 public:
  Sveglia(MonotonicClock& clock, ConsolePump& pump) : clock_(clock), pump_(pump) {}
  void attesa(uint32_t origineMs, double dopoUs) override;
  void invio(uint32_t, double) override {}

 private:
  MonotonicClock& clock_;
  ConsolePump& pump_;
};

// Makes the calling thread as punctual as the system lets it be: its sleeps
// end within a microsecond (timer slack), and it runs at the lowest
// real-time priority (SCHED_FIFO), above every ordinary process and below an
// audio server's threads, or failing that at a raised nice value. What the
// system refuses is left as it was. Threads it starts afterwards do not
// inherit the real-time priority.
void rendiPuntuale();

#pragma once
// When what a player does next falls due, as the player reckons it: dopoUs
// microseconds after the moment its clock turned to origineMs. The players
// tell it as they go when the platform has somewhere to tell it
// (Platform::scadenze); the machine's pump wakes for it punctually, a trace
// records it. What a player does does not depend on it.
#include <cstdint>

class Scadenze {
 public:
  virtual ~Scadenze() = default;
  // The player is about to pump while it waits for something due then, and
  // cannot go on before: told before each pump of a wait. A time already
  // past asks the pump not to sleep.
  virtual void attesa(uint32_t origineMs, double dopoUs) = 0;
  // The next message, tone or sample cue the player hands to an output is an
  // event's own, meant for then; told right before it. What a player hands
  // over without it (a reset, a stop, the effect of a command) has no due
  // time.
  virtual void invio(uint32_t origineMs, double dopoUs) = 0;
};

/*
 * Turns the services present into flags and checks that no requested flag is missing.
 */
#include "platform/platform.h"

bool Platform::fornisce(uint8_t servizi) const {
  uint8_t presenti = 0;
  if (clock) presenti |= kClock;
  if (pump) presenti |= kPump;
  if (midi) presenti |= kMidi;
  if (tone) presenti |= kTone;
  if (samples) presenti |= kSamples;
  return (servizi & ~presenti) == 0;
}

/*
 * Logs the tone at its start time, then moves the clock to its end.
 */
#include "platform/sim/sim_tone.h"

void SimToneGenerator::setAction(int action) {
  if (action != 1) return;
  int length = length_ > 0 ? length_ : 1;
  int frequency = frequency_ > 0 ? frequency_ : 1;
  tones.push_back({time_.nowMs(), frequency, length});
  time_.advanceMs(static_cast<uint32_t>(length));
}

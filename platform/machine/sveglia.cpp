#include "platform/machine/sveglia.h"

#include <cmath>

#include "platform/midi/system_midi_outputs.h"

namespace {
std::chrono::nanoseconds inNs(double us) {
  return std::chrono::nanoseconds(static_cast<int64_t>(std::ceil(us * 1000.0)));
}
}  // namespace

void Sveglia::attesa(uint32_t origineMs, double dopoUs) {
  pump_->svegliaAlle(clock_.inizioDi(origineMs) + inNs(dopoUs));
}

void Sveglia::invio(uint32_t origineMs, double dopoUs) {
  pump_->inviato();
  // Reckoned only for an output that uses it: the clock is read once less
  // per message otherwise.
  if (uscite_ && uscite_->vuoleDovuto()) uscite_->dovutoAlle(clock_.inizioDi(origineMs) + inNs(dopoUs));
}

#include "platform/machine/preparativi_macchina.h"

void PreparativiMacchina::prima(Pump& pump, const std::function<bool()>& fermato) {
  audio_.waitUntilRunning(pump, kAttesaFlusso, fermato);
  // What the front end has just drawn or announced is handled now, and not
  // in the performance's first wait, where it would make the first events
  // late.
  pump.pumpOne();
  if (dentro_++ == 0) stato_ = rendiPuntuale();
}

void PreparativiMacchina::dopo() {
  if (dentro_ > 0 && --dentro_ == 0) ripristina(stato_);
}

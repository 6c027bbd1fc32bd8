#include "platform/machine/preparativi_macchina.h"

void PreparativiMacchina::prima(Pump& pump) {
  audio_.waitUntilRunning(pump, kAttesaFlusso);
  if (dentro_++ == 0) stato_ = rendiPuntuale();
}

void PreparativiMacchina::dopo() {
  if (dentro_ > 0 && --dentro_ == 0) ripristina(stato_);
}

/*
 * Collects payload bytes in a buffer that grows by doubling: add makes room before it writes, so a
 * failed biggermsg leaves the bytes held and Lunghezza as they were.
 */
#include "song/messaggio.h"

#include <cstring>
#include <new>

#include "platform/errore.h"

Esito Messaggio::add(int byte) {
  if (Lunghezza >= Dimensione && biggermsg() == -2) return kFallito;
  Buffer[Lunghezza++] = static_cast<uint8_t>(byte);
  return kFatto;
}

Esito Messaggio::biggermsg() {
  // Doubling keeps the cost of a long payload linear in its length.
  int32_t size = Dimensione == 0 ? 128 : Dimensione * 2;
  uint8_t* grown = new (std::nothrow) uint8_t[size];
  if (!grown) {
    ErroreMsg("Memoria Esaurita Messaggio", "Errore");
    return kFallito;
  }
  if (Dimensione > 0) std::memcpy(grown, Buffer.get(), static_cast<size_t>(Dimensione));
  // Frees the old buffer, so it must follow the copy.
  Buffer.reset(grown);
  Dimensione = size;
  return kFatto;
}

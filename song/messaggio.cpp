#include "song/messaggio.h"

#include <cstring>
#include <new>

#include "platform/errore.h"

int8_t Messaggio::add(int byte) {
  if (Lunghezza >= Dimensione && biggermsg() == -2) return -2;
  Buffer[Lunghezza++] = static_cast<uint8_t>(byte);
  return 0;
}

int8_t Messaggio::biggermsg() {
  int32_t size = Dimensione + 128;
  uint8_t* grown = new (std::nothrow) uint8_t[size];
  if (!grown) {
    ErroreMsg("Memoria Esaurita Messaggio", "Errore");
    return -2;
  }
  if (Dimensione > 0) std::memcpy(grown, Buffer.get(), static_cast<size_t>(Dimensione));
  Buffer.reset(grown);
  Dimensione = size;
  return 0;
}

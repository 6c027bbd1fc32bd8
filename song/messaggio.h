#pragma once
// A growable buffer for one meta or system-exclusive payload; starts at 128
// bytes, doubles when full and is reused for every payload of a track.
#include <cstdint>
#include <memory>

#include "platform/esito.h"

class Messaggio {
 public:
  // Appends one byte; -2 when the buffer failed to grow.
  Esito add(int byte);
  // Doubles the capacity (128 bytes at first); -2 (after "Memoria Esaurita Messaggio")
  // when no memory could be had, leaving the buffer unchanged.
  Esito biggermsg();

  std::unique_ptr<uint8_t[]> Buffer;  // empty until the first byte arrives
  int32_t Dimensione = 0;             // capacity: 0, or 128 times a power of two
  int32_t Lunghezza = 0;              // bytes held
};

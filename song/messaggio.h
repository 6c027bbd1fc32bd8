#pragma once
// A growable buffer for one meta or system-exclusive payload; grows in steps
// of 128 bytes and is reused for every payload of a track.
#include <cstdint>
#include <memory>

class Messaggio {
 public:
  // Appends one byte; -2 when the buffer failed to grow.
  int8_t add(int byte);
  // Grows the capacity by 128 bytes; -2 (after "Memoria Esaurita Messaggio")
  // when no memory could be had, leaving the buffer unchanged.
  int8_t biggermsg();

  std::unique_ptr<uint8_t[]> Buffer;  // empty until the first byte arrives
  int32_t Dimensione = 0;             // capacity, a multiple of 128
  int32_t Lunghezza = 0;              // bytes held
};

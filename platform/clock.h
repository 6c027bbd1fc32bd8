#pragma once
#include <cstdint>

// The system's millisecond counter: unsigned 32-bit, wrapping; only
// differences are meaningful.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t nowMs() = 0;
};

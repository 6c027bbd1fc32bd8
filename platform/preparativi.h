#pragma once
// What the machine does around a performance in real time, the same for
// every front end: before it, waits (pumping) until its outputs are ready to
// keep time and readies the calling thread to play; after it, puts the
// thread back as it was. A simulated machine has none (see
// Platform::preparativi and PreparativiInUso).
#include "platform/pump.h"

class Preparativi {
 public:
  virtual ~Preparativi() = default;
  virtual void prima(Pump& pump) = 0;
  virtual void dopo() = 0;
};

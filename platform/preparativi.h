#pragma once
// What the machine does around a performance in real time, the same for
// every front end: before it, waits (pumping) until its outputs are ready to
// keep time and readies the calling thread to play; after it, puts the
// thread back as it was. A simulated machine has none (see
// Platform::preparativi and PreparativiInUso).
#include <functional>

#include "platform/pump.h"

class Preparativi {
 public:
  virtual ~Preparativi() = default;
  // fermato, when given, tells that a stop came while it waited: the wait
  // ends then.
  virtual void prima(Pump& pump, const std::function<bool()>& fermato = nullptr) = 0;
  virtual void dopo() = 0;
};

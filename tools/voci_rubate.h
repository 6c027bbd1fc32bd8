#pragma once
// The voices the built-in synthesizer stole during one performance, said
// once when it is over:
//   VociRubate rubate;  ... the performance, its sound rung out ...  rubate.riferisci();
#include <cstdio>

#include "platform/midi/fluid_synth_source.h"

class VociRubate {
 public:
  VociRubate() : inizio_(FluidSynthSource::vociRubate()) {}
  // "voices stolen: N" on standard error when polyphony took any since this
  // was made; nothing otherwise.
  void riferisci() const {
    const uint64_t n = FluidSynthSource::vociRubate() - inizio_;
    if (n > 0) std::fprintf(stderr, "voices stolen: %llu\n", static_cast<unsigned long long>(n));
  }

 private:
  uint64_t inizio_;
};

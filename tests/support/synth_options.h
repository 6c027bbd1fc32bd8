#pragma once
// The built-in synthesizer's set-up that searches paths in order: the first
// that loads is used, the others passed over quietly.
#include <string>
#include <utility>
#include <vector>

#include "platform/midi/fluid_synth_source.h"

inline FluidSynthSource::Options ricercaSoundFont(std::vector<std::string> paths, bool effects = true) {
  FluidSynthSource::Options o;
  o.search = std::move(paths);
  o.effects = effects;
  return o;
}

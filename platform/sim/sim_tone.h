#pragma once
// A tone generator on simulated time: records each tone and advances the
// clock by its length.
#include <vector>

#include "platform/sim/sim_time.h"
#include "platform/tone_generator.h"

class SimToneGenerator : public ToneGenerator {
 public:
  struct Tone {
    uint32_t startMs;
    int frequency;
    int length;
  };

  explicit SimToneGenerator(SimTime& time) : time_(time) {}
  void setLength(int ms) override { length_ = ms; }
  void setFrequency(int hz) override { frequency_ = hz; }
  void setAction(int action) override;

  std::vector<Tone> tones;

 private:
  SimTime& time_;
  int length_ = 1;
  int frequency_ = 1;
};

#pragma once
// The tone generator on an audio engine (real time or file sink): a square
// wave at a moderate level. setAction(1) returns when the tone has ended in
// audio time; a tone requested while the previous one has not yet been
// rendered starts exactly where it ends, so successive tones are gapless.
// With a pump, the wait pumps at least every kPumpEveryMs, so the display
// and the keys stay alive whatever the stream does. While the stream stalls
// a tone is not sounded: setAction(1) pumps, waits kPumpEveryMs and returns.
#include "platform/audio/audio_engine.h"
#include "platform/pump.h"
#include "platform/tone_generator.h"

class AudioToneGenerator : public ToneGenerator {
 public:
  explicit AudioToneGenerator(AudioEngine& engine) : engine_(engine) {}
  void setLength(int ms) override { length_ = ms; }
  void setFrequency(int hz) override { frequency_ = hz; }
  void setAction(int action) override;
  bool suonerebbe() override { return !engine_.stalled(); }
  void setPump(Pump* pump) { pump_ = pump; }
  static constexpr int kPumpEveryMs = 10;

 private:
  AudioEngine& engine_;
  Pump* pump_ = nullptr;
  int length_ = 1;
  int frequency_ = 1;
  int64_t lastEnd_ = -1;
};

#pragma once
// The sample player on an audio engine (real time or file sink). The image is
// decoded when play() is called, so it need not outlive the call.
#include "platform/audio_engine.h"
#include "platform/sample_player.h"

class AudioSamplePlayer : public SamplePlayer {
 public:
  explicit AudioSamplePlayer(AudioEngine& engine) : engine_(engine) {}
  // A damaged or unsupported image plays nothing (and still cuts off the
  // sounding sample) and gives false. With wait, returns when the sample has ended in
  // audio time.
  bool play(const uint8_t* image, uint32_t size, bool wait) override;
  void stop() override;

 private:
  AudioEngine& engine_;
};

#pragma once
// The sample player on an audio engine (real time or file sink). An image is
// decoded once, by prepare(); starting it hands the engine a reference to
// those frames, so a start costs the same whatever the sample's length.
#include <cstdint>
#include <memory>

#include "platform/audio/audio_engine.h"
#include "platform/sample_player.h"

class AudioSamplePlayer : public SamplePlayer {
 public:
  explicit AudioSamplePlayer(AudioEngine& engine) : engine_(engine) {}
  using SamplePlayer::play;
  // nullptr when the image is damaged or of a format that cannot be decoded.
  [[nodiscard]] std::shared_ptr<const PreparedSample> prepare(const uint8_t* image, uint32_t size) override;
  // With wait, returns when the sample has ended in audio time.
  bool play(const std::shared_ptr<const PreparedSample>& sample, bool wait) override;
  void stop() override;
  uint64_t decodedSize(const uint8_t* image, uint32_t size) override;

 private:
  AudioEngine& engine_;
};

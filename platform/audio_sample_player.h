#pragma once
// The sample player on an audio engine (real time or file sink). The image is
// decoded when play() is called, so it need not outlive the call; decoded
// images are kept by content, so starting the same sample again is a copy,
// not a decode.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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
  void prepare(const uint8_t* image, uint32_t size) override { decoded(image, size); }

 private:
  // Decoded frames of an image, found by its size and content hash; null
  // when the image cannot be decoded.
  const std::vector<float>* decoded(const uint8_t* image, uint32_t size);

  AudioEngine& engine_;
  struct Entry {
    bool ok;
    std::vector<float> frames;
  };
  std::map<std::pair<uint32_t, size_t>, Entry> cache_;
  size_t cachedValues_ = 0;
};

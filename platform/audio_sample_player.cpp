#include "platform/audio_sample_player.h"

#include "platform/wav_decoder.h"

bool AudioSamplePlayer::play(const uint8_t* image, uint32_t size, bool wait) {
  std::unique_ptr<DecodedSample> sample = decodeWav(image, size, AudioEngine::kRate);
  if (!sample) {
    engine_.startSample(nullptr);  // the attempt still cuts off the sounding one
    return false;
  }
  int64_t frames = sample->frameCount();
  int64_t start = engine_.startSample(std::move(sample));
  if (wait) engine_.waitForFrame(start + frames);
  return true;
}

void AudioSamplePlayer::stop() { engine_.startSample(nullptr); }

/*
 * Decodes WAV images into prepared samples and starts them on the engine, which shares their
 * ownership; stopping means starting a null sample.
 */
#include "platform/audio/audio_sample_player.h"

#include "platform/audio/wav_decoder.h"

namespace {
// Its address is the mark, not its value: play() checks it before the static_cast to Decoded.
const char kDecoded = 0;  // marks the samples prepared here

struct Decoded : PreparedSample {
  Decoded() : PreparedSample(&kDecoded) {}
  DecodedSample sample;
};
}  // namespace

std::shared_ptr<const PreparedSample> AudioSamplePlayer::prepare(const uint8_t* image, uint32_t size) {
  std::unique_ptr<DecodedSample> sample = image ? decodeWav(image, size, AudioEngine::kRate) : nullptr;
  if (!sample) return nullptr;
  auto d = std::make_shared<Decoded>();
  d->sample.frames = std::move(sample->frames);
  return d;
}

bool AudioSamplePlayer::play(const std::shared_ptr<const PreparedSample>& sample, bool wait) {
  if (!sample || !sample->preparatoDa(&kDecoded)) {
    engine_.startSample(nullptr);  // the attempt still cuts off the sounding one
    return false;
  }
  const auto* d = static_cast<const Decoded*>(sample.get());
  // Shares the prepared sample's ownership: no copy of the frames.
  int64_t start = engine_.startSample(std::shared_ptr<const DecodedSample>(sample, &d->sample));
  // The end is exclusive: a start at 1000 with 441 frames waits for frame 1441.
  if (wait) engine_.waitForFrame(start + d->sample.frameCount());
  return true;
}

uint64_t AudioSamplePlayer::decodedSize(const uint8_t* image, uint32_t size) {
  // The rate must stay the one prepare() decodes at.
  return decodedBytes(image, size, AudioEngine::kRate);
}

void AudioSamplePlayer::stop() { engine_.startSample(nullptr); }

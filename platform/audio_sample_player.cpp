/*
 * Plays sound images through the engine, keeping their decoded floats in a map keyed by size and
 * content hash. play() gets the frames from decoded(), copies them into a sample of its own and
 * hands that to the engine, so clearing the cache never touches a sample already started.
 */
#include "platform/audio_sample_player.h"

#include <functional>
#include <string_view>

#include "platform/wav_decoder.h"

namespace {
// Past this many cached values (128 MiB of floats) the cache starts afresh.
constexpr size_t kMaxCachedValues = size_t(32) << 20;
}  // namespace

const std::vector<float>* AudioSamplePlayer::decoded(const uint8_t* image, uint32_t size) {
  size_t hash = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(image), size));
  auto key = std::make_pair(size, hash);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    std::unique_ptr<DecodedSample> sample = decodeWav(image, size, AudioEngine::kRate);
    // A failed decode is stored too, with ok false, so a damaged image is not decoded again at
    // each play.
    Entry e{sample != nullptr, sample ? std::move(sample->frames) : std::vector<float>()};
    // Clearing comes before the insertion, so the new entry survives; pointers returned earlier
    // die here, which is why play() copies at once.
    if (cachedValues_ + e.frames.size() > kMaxCachedValues) {
      cache_.clear();
      cachedValues_ = 0;
    }
    cachedValues_ += e.frames.size();
    it = cache_.emplace(key, std::move(e)).first;
  }
  return it->second.ok ? &it->second.frames : nullptr;
}

bool AudioSamplePlayer::play(const uint8_t* image, uint32_t size, bool wait) {
  const std::vector<float>* frames = image ? decoded(image, size) : nullptr;
  if (!frames) {
    engine_.startSample(nullptr);  // the attempt still cuts off the sounding one
    return false;
  }
  auto sample = std::make_unique<DecodedSample>();
  sample->frames = *frames;
  int64_t count = sample->frameCount();
  int64_t start = engine_.startSample(std::move(sample));
  // start + count is the frame just after the sample's last one.
  if (wait) engine_.waitForFrame(start + count);
  return true;
}

void AudioSamplePlayer::stop() { engine_.startSample(nullptr); }

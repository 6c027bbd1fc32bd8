#include "platform/audio/wav_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// The rates a sound card has, widely. Outside them the header is damaged: a
// rate of a few hertz would make a short image minutes long when resampled.
constexpr int kRateMin = 1000;
constexpr int kRateMax = 768000;
constexpr float kFloatLimit = 16.0f;

// Runs data through one SDL converter; false on failure. padFrames of
// silence (stereo float input only) follow the data, because the resampler
// keeps the last part of its input back even when flushed.
bool convert(SDL_AudioFormat format, int channels, int rate, int toRate, const void* data, int bytes,
             int padFrames, std::vector<float>& out) {
  SDL_AudioStream* stream = SDL_NewAudioStream(format, Uint8(channels), rate, AUDIO_F32SYS, 2, toRate);
  if (!stream) return false;
  bool ok = bytes == 0 || SDL_AudioStreamPut(stream, data, bytes) == 0;
  if (ok && padFrames > 0) {
    std::vector<float> silence(size_t(2) * padFrames, 0.0f);
    ok = SDL_AudioStreamPut(stream, silence.data(), int(silence.size() * sizeof(float))) == 0;
  }
  ok = ok && SDL_AudioStreamFlush(stream) == 0;
  while (ok) {
    int available = SDL_AudioStreamAvailable(stream);
    if (available <= 0) break;
    size_t have = out.size();
    out.resize(have + size_t(available) / sizeof(float));
    int got = SDL_AudioStreamGet(stream, out.data() + have, available);
    out.resize(have + (got > 0 ? size_t(got) / sizeof(float) : 0));
    if (got <= 0) ok = got == 0;
  }
  SDL_FreeAudioStream(stream);
  out.resize(out.size() / 2 * 2);
  return ok;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// True when a "fmt " or "data" chunk of an image, up to the first data
// chunk, says it is longer than the bytes that follow its header. SDL takes
// memory for a chunk's stated length before it reads it, so a few damaged
// bytes could ask for gigabytes.
bool chunkBeyondImage(const uint8_t* image, uint32_t size) {
  // SDL also takes an image that lacks its RIFF header and begins "WAVE".
  uint64_t at;
  if (size >= 12 && std::memcmp(image, "RIFF", 4) == 0)
    at = 12;
  else if (size >= 4 && std::memcmp(image, "WAVE", 4) == 0)
    at = 4;
  else
    return false;
  for (; at + 8 <= size;) {
    const uint8_t* chunk = image + at;
    uint32_t length = le32(chunk + 4);
    bool data = std::memcmp(chunk, "data", 4) == 0;
    if ((data || std::memcmp(chunk, "fmt ", 4) == 0) && length > size - (at + 8)) return true;
    if (data) return false;
    at += 8 + uint64_t(length) + (length & 1);
  }
  return false;
}
}  // namespace

std::unique_ptr<DecodedSample> decodeWav(const uint8_t* image, uint32_t size, int rate) {
  if (!image || size == 0 || size > uint32_t(std::numeric_limits<int>::max())) return nullptr;
  // A data chunk shorter than its header says makes the image damaged; a
  // wrong RIFF size (common) does not.
  if (chunkBeyondImage(image, size)) return nullptr;
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
  SDL_RWops* rw = SDL_RWFromConstMem(image, int(size));
  if (!rw) return nullptr;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &length)) return nullptr;

  // First to stereo float at the image's own rate (exact), then resampled.
  std::vector<float> stereo;
  bool ok = spec.freq >= kRateMin && spec.freq <= kRateMax &&
            length <= uint32_t(std::numeric_limits<int>::max()) &&
            convert(spec.format, spec.channels, spec.freq, spec.freq, pcm, int(length), 0, stereo);
  SDL_FreeWAV(pcm);
  if (!ok) return nullptr;
  // A float image may hold infinities or NaNs, which would spread through the
  // resampler and the mix: they are silence. Values far beyond full scale,
  // which the resampler would sum past the largest float, are clipped 24 dB
  // over it.
  for (float& v : stereo)
    v = std::isfinite(v) ? std::clamp(v, -kFloatLimit, kFloatLimit) : 0.0f;
  auto sample = std::make_unique<DecodedSample>();
  if (spec.freq == rate) {
    sample->frames = std::move(stereo);
    return sample;
  }
  int64_t inFrames = int64_t(stereo.size() / 2);
  int64_t outFrames = (inFrames * rate + spec.freq / 2) / spec.freq;
  if (stereo.size() * sizeof(float) > size_t(std::numeric_limits<int>::max())) return nullptr;
  if (inFrames > 0 &&
      !convert(AUDIO_F32SYS, 2, spec.freq, rate, stereo.data(), int(stereo.size() * sizeof(float)), 4096,
               sample->frames)) {
    return nullptr;
  }
  sample->frames.resize(size_t(2) * size_t(outFrames), 0.0f);
  return sample;
}

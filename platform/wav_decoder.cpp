/*
 * SDL first parses the WAV image to PCM, then an audio stream converts that to stereo float at the
 * wanted rate. A failure in either step gives nullptr, while a loaded image with no data gives an
 * empty sample.
 */
#include "platform/wav_decoder.h"

#include <SDL.h>

#include <limits>

std::unique_ptr<DecodedSample> decodeWav(const uint8_t* image, uint32_t size, int rate) {
  if (!image || size == 0 || size > uint32_t(std::numeric_limits<int>::max())) return nullptr;
  // A data chunk shorter than its header says makes the image damaged; a
  // wrong RIFF size (common) does not.
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
  SDL_RWops* rw = SDL_RWFromConstMem(image, int(size));
  if (!rw) return nullptr;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 length = 0;
  // The 1 has SDL close rw, on failure too.
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &length)) return nullptr;

  auto sample = std::make_unique<DecodedSample>();
  bool ok = true;
  SDL_AudioStream* stream = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 2, rate);
  if (!stream) {
    ok = false;
  } else {
    // The flush pushes out the end of the sound that the converter holds back for resampling.
    if (length > 0 && (SDL_AudioStreamPut(stream, pcm, int(length)) != 0 || SDL_AudioStreamFlush(stream) != 0)) {
      ok = false;
    }
    int available = ok ? SDL_AudioStreamAvailable(stream) : 0;
    if (available > 0) {
      sample->frames.resize(size_t(available) / sizeof(float));
      int got = SDL_AudioStreamGet(stream, sample->frames.data(), available);
      // Keeps whole stereo frames: 28 bytes are 7 floats, cut to 6.
      if (got < 0) ok = false;
      else sample->frames.resize(size_t(got) / sizeof(float) / 2 * 2);
    }
    SDL_FreeAudioStream(stream);
  }
  SDL_FreeWAV(pcm);
  return ok ? std::move(sample) : nullptr;
}

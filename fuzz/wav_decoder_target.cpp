// Bytes as a WAV image, decoded at one of the usual stream rates (chosen by
// the image's size, so that seeds are plain WAV files).
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "platform/audio/wav_decoder.h"

int fuzzWavDecoder(const uint8_t* data, size_t size) {
  static const int kRates[] = {44100, 48000, 22050, 8000};
  if (size == 0) return 0;
  const int rate = kRates[size % 4];
  std::unique_ptr<DecodedSample> s = decodeWav(data, static_cast<uint32_t>(size), rate);
  if (!s) return 0;
  if (s->frames.size() % 2 != 0) fuzzFailure("a decoded sample is not stereo");
  for (float v : s->frames)
    if (!std::isfinite(v)) fuzzFailure("a decoded sample is not finite");
  return 0;
}

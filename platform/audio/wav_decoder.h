#pragma once
// Decodes a complete sound file image held in memory to interleaved stereo
// float at rate Hz: WAV (PCM 8/16/24/32-bit, IEEE float, A-law, mu-law, MS
// and IMA ADPCM), FLAC or Ogg Vorbis, read by libsndfile; any rate from
// 1000 Hz to 768 kHz and any channel count that SDL, which mixes and
// resamples, takes.
// Reads only the given block.
#include <cstdint>
#include <memory>

#include "platform/audio/sample_source.h"

// nullptr when the image is damaged, truncated or of a format that cannot be
// decoded; an empty sample is a valid image without frames.
[[nodiscard]] std::unique_ptr<DecodedSample> decodeWav(const uint8_t* image, uint32_t size, int rate);

// The most bytes decodeWav(image, size, rate) takes at once, from the
// image's header (what it says its frames are); 0 when the image cannot be
// decoded.
[[nodiscard]] uint64_t decodedBytes(const uint8_t* image, uint32_t size, int rate);

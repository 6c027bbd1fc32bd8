#pragma once
// Decodes a complete WAV file image held in memory (PCM 8/16/24/32-bit, IEEE
// float, A-law, mu-law, MS and IMA ADPCM; any rate and channel count) to
// interleaved stereo float at rate Hz. Reads only the given block.
#include <cstdint>
#include <memory>

#include "platform/audio/sample_source.h"

// nullptr when the image is damaged, truncated or of a format that cannot be
// decoded; an empty sample is a valid image without frames.
[[nodiscard]] std::unique_ptr<DecodedSample> decodeWav(const uint8_t* image, uint32_t size, int rate);

#pragma once
#include <cstdint>

// Plays WAV file images held in memory; one sample at a time.
class SamplePlayer {
 public:
  virtual ~SamplePlayer() = default;
  // Starts the image (cutting off the one sounding). With wait, returns when
  // the sample has finished. False when the image cannot be played.
  virtual bool play(const uint8_t* image, uint32_t size, bool wait) = 0;
  // Silences whatever sample is sounding.
  virtual void stop() = 0;
  // Readies an image that will be played later (decoding it ahead), so that
  // starting it costs as little as possible. The image need not outlive it.
  virtual void prepare(const uint8_t* image, uint32_t size) {
    (void)image;
    (void)size;
  }
};

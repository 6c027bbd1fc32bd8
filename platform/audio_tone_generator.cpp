/*
 * Sounds one tone for action 1 and blocks until it ends; a tone starts exactly at the previous
 * one's end while that frame is not yet behind the engine's safe frame, so successive tones join
 * without a gap.
 */
#include "platform/audio_tone_generator.h"

#include <algorithm>

void AudioToneGenerator::setAction(int action) {
  if (action != 1) return;
  int32_t frames = AudioEngine::framesOfMs(length_);
  int32_t hz = frequency_ > 0 ? frequency_ : 1;
  int64_t safe = engine_.safeFrame();
  int64_t start = lastEnd_ >= safe ? lastEnd_ : std::max(engine_.writeFrame(), safe);
  engine_.tone(start, frames, hz);
  lastEnd_ = start + frames;
  engine_.waitForFrame(lastEnd_);
}

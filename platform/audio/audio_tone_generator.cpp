#include "platform/audio/audio_tone_generator.h"

#include <algorithm>

void AudioToneGenerator::setAction(int action) {
  if (action != 1) return;
  int32_t frames = AudioEngine::framesOfMs(length_);
  int32_t hz = frequency_ > 0 ? frequency_ : 1;
  int64_t safe = engine_.safeFrame();
  int64_t now = engine_.writeFrame();
  bool follows = lastEnd_ >= safe && now - lastEnd_ <= AudioEngine::kChainSlackFrames;
  int64_t start = follows ? lastEnd_ : std::max(now, safe);
  engine_.tone(start, frames, hz);
  lastEnd_ = start + frames;
  if (!pump_) {
    engine_.waitForFrame(lastEnd_);
    return;
  }
  while (engine_.writeFrame() < lastEnd_) {
    pump_->pumpOne();
    engine_.waitForFrameAtMost(lastEnd_, kPumpEveryMs);
  }
}

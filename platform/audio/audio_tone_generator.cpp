#include "platform/audio/audio_tone_generator.h"

#include <algorithm>
#include <chrono>
#include <thread>

void AudioToneGenerator::setAction(int action) {
  if (action != 1) return;
  if (engine_.stalled()) {
    // Not heard, and the stream's clock holds: no tone is queued (they would
    // pile up for after the stall); the caller pumps and asks again.
    if (pump_) pump_->pumpOne();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPumpEveryMs));
    return;
  }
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
  while (engine_.writeFrame() < lastEnd_ && !engine_.stalled()) {
    pump_->pumpOne();
    engine_.waitForFrameAtMost(lastEnd_, kPumpEveryMs);
  }
}

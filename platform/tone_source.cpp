/*
 * Scheduled tones wait in a ring, and render walks it frame by frame, dropping those whose end has
 * passed. Phase and gain carry over between calls, so a tone can span buffers, and tones that
 * adjoin change pitch without a new attack.
 */
#include "platform/tone_source.h"

#include <algorithm>

namespace {
// Band-limited step correction (polyBLEP) for a discontinuity at phase 0.
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}
}  // namespace

void ToneSource::schedule(int64_t start, int32_t frames, int32_t hz) {
  if (size_ == kQueue || frames <= 0) return;
  // A pitch of 0 or from half the rate up becomes a silent tone that still takes its time in the
  // queue.
  double increment = hz > 0 && hz < rate_ / 2 ? double(hz) / rate_ : 0.0;
  queue_[(head_ + size_) % kQueue] = {start, start + frames, increment};
  ++size_;
}

float ToneSource::next(double dt) {
  if (dt <= 0) return 0.0f;
  double t = phase_;
  // The second correction is for the falling edge, shifted by half a cycle to phase 0.
  double v = (t < 0.5 ? 1.0 : -1.0) + blep(t, dt) - blep(t >= 0.5 ? t - 0.5 : t + 0.5, dt);
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return static_cast<float>(v);
}

void ToneSource::render(float* left, float* right, int frames, int64_t pos) {
  const float rampStep = 1.0f / kRampFrames;
  for (int i = 0; i < frames; ++i) {
    int64_t f = pos + i;
    while (size_ > 0 && queue_[head_].end <= f) {
      head_ = (head_ + 1) % kQueue;
      --size_;
    }
    // Only the head is looked at, so a tone waits until the one queued before it has ended.
    bool sounding = size_ > 0 && queue_[head_].start <= f;
    if (sounding) {
      if (gain_ == 0) phase_ = 0;  // a new run starts on a fresh cycle
      lastIncrement_ = queue_[head_].increment;
      gain_ = std::min(1.0f, gain_ + rampStep);
    } else if (gain_ > 0) {
      gain_ = std::max(0.0f, gain_ - rampStep);  // release on the last pitch
    } else {
      continue;
    }
    float v = next(lastIncrement_) * kLevel * gain_;
    left[i] += v;
    right[i] += v;
  }
}

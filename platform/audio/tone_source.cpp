#include "platform/audio/tone_source.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Harmonics are whole up to kPass of the rate and fade out, along half a
// cosine, by kStop; a pitch change therefore changes the wave only a little.
constexpr double kPass = 0.40;
constexpr double kStop = 0.475;
}  // namespace

void ToneSource::schedule(int64_t start, int32_t frames, int32_t hz) {
  if (size_ == kQueue || frames <= 0) return;
  double increment = hz > 0 && hz < rate_ / 2 ? double(hz) / rate_ : 0.0;
  queue_[(head_ + size_) % kQueue] = {start, start + frames, increment};
  ++size_;
}

// A square of amplitude 1 is 4/pi * sum of sin(k x) / k over odd k.
void ToneSource::tune(double increment) {
  tuned_ = increment;
  harmonics_ = 0;
  if (increment <= 0) return;
  for (int m = 0; m < kMaxHarmonics; ++m) {
    double k = 2.0 * m + 1;
    double f = k * increment;  // as a share of the rate
    if (m > 0 && f >= kStop) break;
    double taper = f <= kPass || m == 0 ? 1.0 : 0.5 * (1.0 + std::cos(kPi * (f - kPass) / (kStop - kPass)));
    weights_[size_t(m)] = 4.0 / kPi / k * taper;
    harmonics_ = m + 1;
  }
}

// Clenshaw's sum of the weighted sin((2m + 1) x), which obey
// s(m + 1) = 2 cos(2x) s(m) - s(m - 1): one sine per frame, whatever the
// number of harmonics.
float ToneSource::next(double increment) {
  if (increment <= 0) return 0.0f;
  if (increment != tuned_) tune(increment);
  double s = std::sin(2 * kPi * phase_);
  double alpha = 2.0 - 4.0 * s * s;  // 2 cos(2x)
  double b1 = 0, b2 = 0;
  for (int m = harmonics_ - 1; m >= 0; --m) {
    double b0 = weights_[size_t(m)] + alpha * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  phase_ += increment;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return static_cast<float>((b1 + b2) * s);
}

void ToneSource::render(float* left, float* right, int frames, int64_t pos) {
  const float rampStep = 1.0f / kRampFrames;
  for (int i = 0; i < frames; ++i) {
    int64_t f = pos + i;
    while (size_ > 0 && queue_[head_].end <= f) {
      head_ = (head_ + 1) % kQueue;
      --size_;
    }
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

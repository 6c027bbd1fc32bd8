/*
 * Mixes the sounding sample, and the fading tail of the one it cut off, into the caller's buffers.
 * start() only leaves a request; render() takes it up at its frame and moves the current voice to
 * the fading slot. Letting go of a sample sets its released flag, after its last use here.
 */
#include "platform/sample_source.h"

void SampleSource::release(Voice& v) {
  if (v.sample) v.sample->released.store(true, std::memory_order_release);
  v.sample = nullptr;
}

void SampleSource::start(DecodedSample* s, int64_t start) {
  // A request not yet begun is replaced, and its sample released unheard.
  if (hasPending_ && pending_) pending_->released.store(true, std::memory_order_release);
  pending_ = s;
  pendingStart_ = start;
  hasPending_ = true;
}

void SampleSource::releaseAll() {
  if (hasPending_ && pending_) pending_->released.store(true, std::memory_order_release);
  hasPending_ = false;
  pending_ = nullptr;
  release(current_);
  release(fading_);
}

void SampleSource::render(float* left, float* right, int frames, int64_t pos) {
  for (int i = 0; i < frames; ++i) {
    int64_t f = pos + i;
    if (hasPending_ && pendingStart_ <= f) {
      // Only one tail can fade: an older one still sounding ends at once. A null pending sample
      // just fades out the current one.
      release(fading_);
      fading_ = current_;
      fadeLeft_ = kFadeFrames;
      current_ = {pending_, f};  // a late start loses nothing of the sample
      pending_ = nullptr;
      hasPending_ = false;
    }
    if (current_.sample) {
      int64_t k = f - current_.start;
      if (k >= current_.sample->frameCount()) {
        release(current_);
      } else {
        left[i] += current_.sample->frames[2 * k];
        right[i] += current_.sample->frames[2 * k + 1];
      }
    }
    if (fading_.sample) {
      int64_t k = f - fading_.start;
      if (fadeLeft_ <= 0 || k >= fading_.sample->frameCount()) {
        release(fading_);
      } else {
        // The gain falls in a straight line, from 1 at the first frame to 1 / kFadeFrames at the
        // last.
        float g = float(fadeLeft_) / kFadeFrames;
        left[i] += fading_.sample->frames[2 * k] * g;
        right[i] += fading_.sample->frames[2 * k + 1] * g;
        --fadeLeft_;
      }
    }
  }
}

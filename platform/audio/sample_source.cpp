/*
 * Mixes one sample at a time into the stream, fading out the one it replaces, and tracks each
 * sample's reference by ticket. A ticket from lend() enters with start(), passes through pending_,
 * current_ and perhaps fading_, and goes back through the ring when its voice is released. The
 * control side drops the reference at its next collect().
 */
#include "platform/audio/sample_source.h"

#include <cassert>

SampleLoans::SampleLoans() {
  for (int32_t i = 0; i < kLoans; ++i) free_[i] = kLoans - 1 - i;
}

int32_t SampleLoans::lend(std::shared_ptr<const DecodedSample> s) {
  collect();
  if (freeCount_ == 0) return -1;
  int32_t ticket = free_[--freeCount_];
  held_[ticket] = std::move(s);
  return ticket;
}

void SampleLoans::collect() {
  while (const int32_t* t = returned_.peek()) {
    int32_t ticket = *t;
    returned_.pop();
    held_[ticket].reset();
    free_[freeCount_++] = ticket;
  }
}

void SampleLoans::giveBack(int32_t ticket) {
  bool queued = returned_.push(ticket);
  assert(queued);
  (void)queued;
}

void SampleSource::release(Voice& v) {
  // A silent voice has ticket -1 and returns nothing; the reset below keeps a second release from
  // returning a ticket twice.
  if (v.ticket >= 0) loans_.giveBack(v.ticket);
  v = Voice();
}

void SampleSource::start(const DecodedSample* s, int32_t ticket, int64_t start) {
  if (hasPending_) release(pending_);
  pending_ = {s, ticket, start};
  hasPending_ = true;
}

void SampleSource::releaseAll() {
  if (hasPending_) release(pending_);
  hasPending_ = false;
  release(current_);
  release(fading_);
}

void SampleSource::render(float* left, float* right, int frames, int64_t pos) {
  for (int i = 0; i < frames; ++i) {
    int64_t f = pos + i;
    if (hasPending_ && pending_.start <= f) {
      // Must come before the copy, which would overwrite a ticket still held; current_ then hands
      // its own ticket on without a release.
      release(fading_);
      fading_ = current_;
      fadeLeft_ = kFadeFrames;
      current_ = {pending_.sample, pending_.ticket, f};  // a late start loses nothing of the sample
      pending_ = Voice();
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
        // Gain runs from 64/64 on the first faded frame to 1/64 on the last.
        float g = float(fadeLeft_) / kFadeFrames;
        left[i] += fading_.sample->frames[2 * k] * g;
        right[i] += fading_.sample->frames[2 * k + 1] * g;
        --fadeLeft_;
      }
    }
  }
}

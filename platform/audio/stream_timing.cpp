#include "platform/audio/stream_timing.h"

#include <algorithm>
#include <cmath>

static_assert(std::atomic<double>::is_always_lock_free, "the audio callback must not lock");

StreamTiming::StreamTiming(int bufferFrames, int rate)
    : bufferFrames_(bufferFrames), rate_(rate), smoothing_(1.0 / 16) {}

int64_t StreamTiming::onBlock(int64_t pos, int frames, double seconds) {
  double inst = double(pos) - seconds * rate_;
  int64_t skip = 0;
  if (first_) {
    offset_ = inst;
    first_ = false;
  } else {
    if (!running() && seconds - lastSeconds_ >= 0.5 * lastFrames_ / rate_) {
      markRunning();
      averaged_ = 0;  // what came before was the pre-fill
    }
    double lag = offset_ - inst;  // frames the stream is behind the clock
    if (lag > kStallBlocks * double(bufferFrames_) && lag <= kMaxSkipSeconds * rate_) {
      skip = static_cast<int64_t>(std::floor(lag));
      inst += double(skip);
    }
    if (std::fabs(inst - offset_) > kStallBlocks * double(bufferFrames_)) {
      offset_ = inst;  // a jump the stream will not make up: start again from it
      averaged_ = 1;
    } else {
      // The mean of the first callbacks, then a moving average.
      ++averaged_;
      offset_ += (inst - offset_) * std::max(smoothing_, 1.0 / averaged_);
    }
  }
  lastSeconds_ = seconds;
  lastFrames_ = frames;
  offsetShared_.store(offset_, std::memory_order_release);
  started_.store(true, std::memory_order_release);
  return skip;
}

double StreamTiming::frameAt(double seconds) const {
  return seconds * rate_ + offsetShared_.load(std::memory_order_acquire);
}

double StreamTiming::secondsAt(double frame) const {
  return (frame - offsetShared_.load(std::memory_order_acquire)) / rate_;
}

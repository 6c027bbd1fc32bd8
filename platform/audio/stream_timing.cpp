#include "platform/audio/stream_timing.h"

#include <algorithm>
#include <cmath>

static_assert(std::atomic<double>::is_always_lock_free, "the audio callback must not lock");

StreamTiming::StreamTiming(int bufferFrames, int rate)
    : bufferFrames_(bufferFrames), rate_(rate) {}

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
    if (lag > kStallBlocks * double(bufferFrames_)) {
      // A stall: the estimate held at its limit; the stream skips to it, and
      // the estimate goes on from there.
      Glide held = glide();
      double ahead = std::min(held.limit, seconds * rate_ + held.offsetAt(seconds)) - double(pos);
      skip = static_cast<int64_t>(std::max(0.0, std::floor(ahead)));
      offset_ = inst + double(skip);
      averaged_ = 1;
    } else if (std::fabs(inst - offset_) > kStallBlocks * double(bufferFrames_)) {
      offset_ = inst;  // ahead of the clock, by a burst the stream will not make up: start again from it
      averaged_ = 1;
    } else {
      // The mean of the first callbacks, then a moving average.
      ++averaged_;
      double weight = std::min(1.0, double(frames) / (kSmoothingSeconds * rate_));
      offset_ += (inst - offset_) * std::max(weight, 1.0 / double(averaged_));
    }
  }
  lastSeconds_ = seconds;
  lastFrames_ = frames;
  // The estimate moves to the new offset over this block, from where it is
  // now, so that it never jumps; after a skip or a new start it moves at once.
  Glide g;
  g.from = skip > 0 || averaged_ <= 1 ? offset_ : glide().offsetAt(seconds);
  g.to = offset_;
  g.start = seconds;
  g.end = seconds + double(frames) / rate_;
  g.limit = double(pos + skip + frames) + kStallBlocks * double(bufferFrames_);
  publish(g);
  started_.store(true, std::memory_order_release);
  return skip;
}

double StreamTiming::Glide::offsetAt(double seconds) const {
  if (seconds >= end || end <= start) return to;
  if (seconds <= start) return from;
  return from + (to - from) * (seconds - start) / (end - start);
}

void StreamTiming::publish(const Glide& g) {
  uint32_t s = sequence_.load(std::memory_order_relaxed);
  sequence_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  from_.store(g.from, std::memory_order_relaxed);
  to_.store(g.to, std::memory_order_relaxed);
  start_.store(g.start, std::memory_order_relaxed);
  end_.store(g.end, std::memory_order_relaxed);
  limit_.store(g.limit, std::memory_order_relaxed);
  sequence_.store(s + 2, std::memory_order_release);
}

StreamTiming::Glide StreamTiming::glide() const {
  Glide g;
  for (;;) {
    uint32_t before = sequence_.load(std::memory_order_acquire);
    g.from = from_.load(std::memory_order_relaxed);
    g.to = to_.load(std::memory_order_relaxed);
    g.start = start_.load(std::memory_order_relaxed);
    g.end = end_.load(std::memory_order_relaxed);
    g.limit = limit_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) return g;
  }
}

double StreamTiming::frameAt(double seconds) const {
  Glide g = glide();
  return std::min(g.limit, seconds * rate_ + g.offsetAt(seconds));
}

double StreamTiming::secondsAt(double frame) const {
  Glide g = glide();
  // The estimate is linear on each side of the glide and across it.
  double after = (frame - g.to) / rate_;
  if (after >= g.end || g.end <= g.start) return after;
  double before = (frame - g.from) / rate_;
  if (before <= g.start) return before;
  double slope = (g.to - g.from) / (g.end - g.start);
  return (frame - g.from + slope * g.start) / (rate_ + slope);
}

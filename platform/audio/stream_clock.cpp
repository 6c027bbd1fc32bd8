#include "platform/audio/stream_clock.h"

#include <algorithm>
#include <cmath>

StreamClock::StreamClock(int bufferFrames, int rate)
    : bufferFrames_(bufferFrames), rate_(rate), timing_(bufferFrames, rate) {}

double StreamClock::secondsOf(std::chrono::steady_clock::time_point t) const {
  return std::chrono::duration<double>(t - epoch_).count();
}

int64_t StreamClock::onBlock(int64_t pos, int frames, std::chrono::steady_clock::time_point due) {
  double seconds = secondsOf(due);
  lastBlock_.store(seconds, std::memory_order_release);
  return timing_.onBlock(pos, frames, seconds);
}

bool StreamClock::stalled() const {
  return secondsOf(std::chrono::steady_clock::now()) - lastBlock_.load(std::memory_order_acquire) > kStalledMs / 1000.0;
}

int64_t StreamClock::streamMs() { return streamMsAt(std::chrono::steady_clock::now()); }

int64_t StreamClock::streamMsAt(std::chrono::steady_clock::time_point t) {
  if (timing_.started()) {
    double frame = timing_.frameAt(secondsOf(t));
    lastMs_ = std::max(lastMs_, static_cast<int64_t>(std::floor(frame * 1000.0 / rate_)));
  }
  return lastMs_;
}

std::chrono::steady_clock::time_point StreamClock::inizioDi(uint32_t ms) {
  // One reading of the clock for both: a tick of many messages asks for
  // this once per message.
  const auto nowT = std::chrono::steady_clock::now();
  int64_t now = streamMsAt(nowT);
  int64_t target = now + static_cast<int32_t>(ms - static_cast<uint32_t>(now));
  double seconds = timing_.secondsAt(double(target) * rate_ / 1000.0);
  // A microsecond late rather than early: the clock has surely turned then.
  auto since = std::chrono::ceil<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  auto at = epoch_ + since + std::chrono::microseconds(1);
  // Due but not turned: the clock holds for a stalled stream; a block later
  // it may go on.
  if (target > now && at <= nowT) at = nowT + std::chrono::microseconds(int64_t(bufferFrames_) * 1000000 / rate_);
  return at;
}

/*
 * Consumes the mix at the pace of the steady clock and discards it. The constructor starts the
 * thread, which renders until stop() clears the flag and joins it.
 */
#include "platform/audio/silent_sink.h"

#include <chrono>
#include <cstdint>

SilentSink::SilentSink(int rate, int bufferFrames, StreamRenderer& renderer)
    : rate_(rate),
      bufferFrames_(bufferFrames),
      renderer_(renderer),
      buffer_(size_t(2) * bufferFrames, 0.0f),
      thread_(&SilentSink::loop, this) {}

void SilentSink::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

void SilentSink::loop() {
  using Ticks = std::chrono::steady_clock::duration;
  renderer_.streamRuns();
  const auto start = std::chrono::steady_clock::now();
  const double period = double(bufferFrames_) / rate_;
  // Multiplied from the start, so rounding does not add up; after a late wake, sleep_until returns
  // at once until the blocks catch up.
  auto due = [&](int64_t k) {
    return start + std::chrono::duration_cast<Ticks>(std::chrono::duration<double>(double(k) * period));
  };
  for (int64_t k = 0; running_.load(std::memory_order_acquire); ++k) {
    renderer_.renderStream(buffer_.data(), bufferFrames_, due(k));
    std::this_thread::sleep_until(due(k + 1));
  }
}

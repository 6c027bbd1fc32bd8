#pragma once
// A sink that keeps the first frames a real-time stream plays (from its
// first block), for tests to read once the stream has stopped.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/mix_sink.h"

class CaptureSink : public MixSink {
 public:
  explicit CaptureSink(int64_t frames) : data_(size_t(2) * size_t(std::max<int64_t>(0, frames)), 0.0f) {}

  void mixed(const float* out, int frames) override {
    int64_t have = captured_.load(std::memory_order_relaxed);
    int64_t room = int64_t(data_.size() / 2) - have;
    if (room <= 0) return;
    int64_t n = std::min<int64_t>(room, frames);
    std::memcpy(&data_[size_t(have) * 2], out, sizeof(float) * 2 * size_t(n));
    captured_.store(have + n, std::memory_order_release);
  }

  // Frames kept so far; any thread.
  int64_t frames() const { return captured_.load(std::memory_order_acquire); }
  // Channel c (0 left, 1 right) of what was kept; read after the stream stops.
  std::vector<float> channel(int c) const {
    std::vector<float> x;
    for (int64_t i = 0; i < frames(); ++i) x.push_back(data_[size_t(2 * i + c)]);
    return x;
  }

 private:
  std::vector<float> data_;  // interleaved stereo
  std::atomic<int64_t> captured_{0};
};

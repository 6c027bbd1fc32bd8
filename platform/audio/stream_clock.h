#pragma once
// The performance's time on an output stream: the milliseconds of the stream
// as it plays, estimated from the blocks its driver asks for (StreamTiming),
// so a song keeps the device's pace and drifts nothing against it.
//
// While the stream stalls the clock holds (a few blocks ahead of what was
// rendered), so the performance pauses with it; the first block after the
// stall skips those few blocks, and the clock goes on from where it held.
// A stream that asks for no block for kStalledMs has stalled: what waits for
// it stops waiting.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/audio/stream_timing.h"
#include "platform/monotonic_clock.h"

class StreamClock : public MonotonicClock {
 public:
  static constexpr int kStalledMs = 500;

  StreamClock(int bufferFrames, int rate);

  // Driver side, at each block: frames are about to be rendered from stream
  // frame pos, due at due. Returns how many frames to render unheard first
  // (after a stall), 0 mostly.
  int64_t onBlock(int64_t pos, int frames, std::chrono::steady_clock::time_point due);
  // Driver side: the stream consumes (a driver that keeps its own time).
  void markRunning() { timing_.markRunning(); }

  // Any thread.
  // True once the stream consumes the mix (a device's pre-fill is past).
  bool running() const { return timing_.running(); }
  // No block asked for in kStalledMs.
  bool stalled() const;

  // Control side (one thread).
  // The stream's millisecond now; never decreases.
  int64_t streamMs();
  uint32_t nowMs() override { return static_cast<uint32_t>(streamMs()); }
  // When the stream's millisecond turns to ms, by the estimate of now; for
  // one that is due but has not turned (a stalled stream) a block from now.
  std::chrono::steady_clock::time_point inizioDi(uint32_t ms) override;

 private:
  double secondsOf(std::chrono::steady_clock::time_point t) const;
  // streamMs() as read at t (now or just before).
  int64_t streamMsAt(std::chrono::steady_clock::time_point t);

  const int bufferFrames_;
  const int rate_;
  const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  StreamTiming timing_;
  std::atomic<double> lastBlock_{0};  // when the last block was asked for, in seconds
  int64_t lastMs_ = 0;
};

#pragma once
// How an output stream's frames relate to the monotonic clock, learnt from
// the driver's callbacks.
//
// Each callback tells the stream frame it is about to render and when it was
// called. The offset between the two (frame minus seconds at the nominal
// rate) is averaged over the callbacks since the stream began to run, then
// smoothed, so the estimate follows the device's own pace, faster or slower
// than the clock, without its wake-up jitter. Each new offset is reached by
// gliding to it over the block, so the estimate never steps back.
//
// A stall (the server suspends or stops the stream, the user switches
// devices) stops the callbacks while the clock goes on. The estimate keeps
// following the clock for kStallBlocks blocks past the end of the last
// callback, and holds there: nothing is stamped further ahead of what the
// stream has rendered, so the performance pauses with the stream. The first
// callback after a stall asks the renderer to skip those few blocks, and the
// estimate goes on from where it held, whatever the stall's length: it never
// steps back and never stands still after the stream is back.
//
// The stream runs once a callback comes at least half a block after the one
// before it: the device is consuming the mix. Until then the callbacks are its
// pre-fill, which a sink that is suspended or still starting may hold for a
// long time.
#include <atomic>
#include <cstdint>

class StreamTiming {
 public:
  // A lag behind the clock of more than this many device blocks is a stall;
  // the estimate never runs further than this ahead of the stream.
  static constexpr int kStallBlocks = 4;
  // The time over which the offset is smoothed: long against the callbacks'
  // jitter, short against a device's drift.
  static constexpr double kSmoothingSeconds = 0.5;

  StreamTiming(int bufferFrames, int rate);

  // Driver side, at each callback: frames are about to be rendered from
  // stream frame pos, at seconds on the clock. Returns how many frames to
  // render and discard first (after a stall, at most kStallBlocks blocks),
  // 0 mostly.
  int64_t onBlock(int64_t pos, int frames, double seconds);
  // Driver side: the stream is consuming (a sink that keeps its own time).
  void markRunning() { running_.store(true, std::memory_order_release); }

  // Any thread.
  bool running() const { return running_.load(std::memory_order_acquire); }
  bool started() const { return started_.load(std::memory_order_acquire); }
  // The stream frame that plays at seconds, estimated; meaningful once
  // started(). At most kStallBlocks blocks past the last callback's end.
  double frameAt(double seconds) const;
  // The inverse: the seconds at which frame plays. For a frame past that
  // limit, when it would play were the stream consuming; it plays only once
  // the stream is back.
  double secondsAt(double frame) const;

 private:
  const int bufferFrames_;
  const double rate_;

  // Driver side.
  bool first_ = true;
  double offset_ = 0;
  int64_t averaged_ = 0;  // callbacks in offset_ since it started again
  double lastSeconds_ = 0;
  int lastFrames_ = 0;

  // What the control side sees: the offset gliding from `from` at `start`
  // to `to` at `end` (seconds), and the frame the estimate holds at, published
  // under a sequence count.
  struct Glide {
    double from = 0, to = 0, start = 0, end = 0, limit = 0;
    double offsetAt(double seconds) const;
  };
  void publish(const Glide& g);
  Glide glide() const;
  std::atomic<uint32_t> sequence_{0};
  std::atomic<double> from_{0}, to_{0}, start_{0}, end_{0}, limit_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> running_{false};
};
